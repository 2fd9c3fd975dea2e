// SPDX-License-Identifier: MIT
// The WHATWG Encoding Standard's labels and single-byte indexes, generated into encoding_tables.cpp.
#pragma once

#include <array>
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

/// Every encoding and its labels, but the standard's "replacement" encoding.
extern const std::span<const EncodingLabels> kEncodingLabels;
/// The encodings whose every byte is one character, 0x00 to 0x7F being ASCII.
extern const std::span<const SingleByteIndex> kSingleByteIndexes;

} // namespace kalvoro
