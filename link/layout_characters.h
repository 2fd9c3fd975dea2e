// SPDX-License-Identifier: MIT
// Characters of a text that change how the text around them is laid out rather than stand for anything.
#pragma once

#include <string>
#include <string_view>

namespace kalvoro {

/// The marks, embeddings, overrides and isolates that steer the direction of bidirectional text.
constexpr bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/// A text as one line shows it, so that what is painted is what screen readers get: each line break
/// (CR LF, CR, LF, NEL, a line or paragraph separator) and each tab is one space, and any other control
/// character, which one renderer paints as a box and another takes for the text's end, is U+FFFD.
inline std::u16string oneLine(std::u16string_view text) {
  std::u16string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      continue;
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029)
      line += u' ';
    else if (c < 0x20 || c == 0x7F)
      line += u'\uFFFD';
    else
      line += c;
  }
  return line;
}

} // namespace kalvoro
