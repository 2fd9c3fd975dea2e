// SPDX-License-Identifier: MIT
// Multi-byte legacy encodings to UTF-16 through iconv.
#include "link/transcode.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kalvoro {
namespace {

struct IconvName {
  std::string_view encoding;
  const char* iconv;
};

// glibc's converters closest to what browsers decode: its ISO-2022-JP takes the katakana escape
// ESC ( I for text, its ISO-2022-JP-3 decodes it as browsers do.
constexpr IconvName kIconvNames[] = {
    {"gb18030", "GB18030"},           {"Big5", "BIG5-HKSCS"}, {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP-3"}, {"Shift_JIS", "CP932"}, {"EUC-KR", "CP949"},
};

const char* iconvName(std::string_view encoding) {
  for (const auto& [known, name] : kIconvNames)
    if (encoding == known)
      return name;
  return nullptr;
}

} // namespace

std::optional<std::u16string> legacyToUtf16(std::string_view bytes, std::string_view encoding) {
  constexpr const char* kNativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const char* name = iconvName(encoding);
  const iconv_t converter = name ? iconv_open(kNativeUtf16, name) : reinterpret_cast<iconv_t>(-1);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);

  // No legacy encoding gives more than two UTF-16 units a byte; one more for a replacement at the end.
  std::u16string text(2 * bytes.size() + 1, u'\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = reinterpret_cast<char*>(text.data());
  std::size_t outLeft = text.size() * sizeof(char16_t);
  auto appendReplacement = [&] {
    constexpr char16_t kReplacement = 0xFFFD;
    std::memcpy(out, &kReplacement, sizeof kReplacement);
    out += sizeof kReplacement;
    outLeft -= sizeof kReplacement;
  };
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
      break;
    if (errno == EILSEQ) {
      appendReplacement();
      ++in;
      --inLeft;
    } else if (errno == EINVAL) {
      appendReplacement();
      break;
    } else {
      return std::nullopt;
    }
  }
  // A converter may hold the last character back until it knows nothing follows.
  if (iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
    return std::nullopt;
  text.resize(text.size() - outLeft / sizeof(char16_t));
  return text;
}

} // namespace kalvoro
