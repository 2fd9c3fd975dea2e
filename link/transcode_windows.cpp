// SPDX-License-Identifier: MIT
// Multi-byte legacy encodings to UTF-16 through Windows' code pages.
#include "link/transcode.h"

#include <windows.h>

namespace kalvoro {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

struct CodePage {
  std::string_view encoding;
  UINT page;
};

// Code page 50221 decodes ISO-2022-JP's katakana escape ESC ( I, as browsers do.
constexpr CodePage kCodePages[] = {
    {"gb18030", 54936}, {"Big5", 950}, {"EUC-JP", 20932}, {"ISO-2022-JP", 50221}, {"Shift_JIS", 932}, {"EUC-KR", 949},
};

std::optional<std::u16string> converted(UINT page, std::string_view bytes, DWORD flags) {
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0)
    return std::nullopt;
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(page, flags, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}

} // namespace

std::optional<std::u16string> legacyToUtf16(std::string_view bytes, std::string_view encoding) {
  UINT page = 0;
  for (const auto& [known, number] : kCodePages)
    if (encoding == known)
      page = number;
  if (page == 0 || !IsValidCodePage(page))
    return std::nullopt;
  if (bytes.empty())
    return std::u16string();
  if (auto text = converted(page, bytes, MB_ERR_INVALID_CHARS))
    return text;
  // Stateful and four-byte code pages, of which Windows tells no character size, cannot be cut into
  // characters here; Windows substitutes.
  CPINFO info{};
  if (!GetCPInfo(page, &info) || info.MaxCharSize > 2)
    return converted(page, bytes, 0);
  // Some byte is not in the code page: character by character, so that only that one is replaced.
  std::u16string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const bool lead = info.MaxCharSize == 2 && IsDBCSLeadByteEx(page, static_cast<BYTE>(bytes[at]));
    const std::size_t width = lead && at + 1 < bytes.size() ? 2 : 1;
    if (const auto character = converted(page, bytes.substr(at, width), MB_ERR_INVALID_CHARS)) {
      text += *character;
      at += width;
    } else {
      text += u'\uFFFD';
      at += 1;
    }
  }
  return text;
}

} // namespace kalvoro
