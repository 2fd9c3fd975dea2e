// SPDX-License-Identifier: MIT
// Legacy encodings to UTF-16 through Windows' code pages.
#include "link/transcode.h"

#include <windows.h>

namespace kalvoro {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

struct CodePage {
  std::string_view encoding;
  UINT page;
};

constexpr CodePage kCodePages[] = {
    {"IBM866", 866},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-8-I", 28598},
    {"ISO-8859-10", 28600},
    {"ISO-8859-13", 28603},
    {"ISO-8859-14", 28604},
    {"ISO-8859-15", 28605},
    {"ISO-8859-16", 28606},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"macintosh", 10000},
    {"windows-874", 874},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"x-mac-cyrillic", 10007},
    {"GBK", 936},
    {"gb18030", 54936},
    {"Big5", 950},
    {"EUC-JP", 20932},
    {"ISO-2022-JP", 50220},
    {"Shift_JIS", 932},
    {"EUC-KR", 949},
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
  CPINFO info{};
  if (page == 0 || !IsValidCodePage(page) || !GetCPInfo(page, &info))
    return std::nullopt;
  if (bytes.empty())
    return std::u16string();
  if (auto text = converted(page, bytes, MB_ERR_INVALID_CHARS))
    return text;
  // Stateful and four-byte code pages cannot be cut into characters here; Windows substitutes.
  if (info.MaxCharSize > 2)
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
