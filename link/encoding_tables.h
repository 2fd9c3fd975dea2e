// SPDX-License-Identifier: MIT
// The WHATWG Encoding Standard's labels and indexes, generated into encoding_tables.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kalvoro {

struct EncodingLabels {
  std::string_view encoding;
  std::string_view labels; // separated by single spaces
};

struct SingleByteIndex {
  std::string_view encoding;
  std::array<char16_t, 128> codePoints; // of bytes 0x80 to 0xFF; U+FFFD where the encoding has none
};

/// A multi-byte index: a code unit for each pointer from `first` on, 0 where the pointer has no code
/// point. A pointer whose bit is set in `planeTwo` (Big5's alone have any) stands for a code point of
/// plane 2, its unit holding the low 16 bits.
struct MultiByteIndex {
  std::uint32_t first;
  std::span<const char16_t> units;
  std::span<const std::uint32_t> planeTwo;

  /// The index code point of `pointer`; 0 when the index has none.
  char32_t codePoint(std::uint32_t pointer) const {
    const std::uint32_t at = pointer - first; // a pointer below `first` wraps to beyond the end
    if (at >= units.size())
      return 0;
    const bool inPlaneTwo = at / 32 < planeTwo.size() && ((planeTwo[at / 32] >> (at % 32)) & 1u) != 0;
    return inPlaneTwo ? 0x20000 + units[at] : units[at];
  }
};

/// A row of the gb18030 ranges index: the first four-byte pointer of a run of consecutive code points.
struct Gb18030Range {
  std::uint32_t pointer;
  char32_t codePoint;
};

/// Every encoding and its labels.
extern const std::span<const EncodingLabels> kEncodingLabels;
/// The encodings whose every byte is one character, 0x00 to 0x7F being ASCII.
extern const std::span<const SingleByteIndex> kSingleByteIndexes;

extern const MultiByteIndex kJis0208Index;
extern const MultiByteIndex kJis0212Index;
extern const MultiByteIndex kEucKrIndex;
extern const MultiByteIndex kBig5Index;
extern const MultiByteIndex kGb18030Index;
/// Ordered by pointer.
extern const std::span<const Gb18030Range> kGb18030Ranges;

} // namespace kalvoro
