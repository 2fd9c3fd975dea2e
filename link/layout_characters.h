// SPDX-License-Identifier: MIT
// Characters of a text that change how the text around them is laid out rather than stand for anything.
#pragma once

namespace kalvoro {

/// What ends a line or a paragraph, or separates segments of one.
constexpr bool isSeparator(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

/// The marks, embeddings, overrides and isolates that steer the direction of bidirectional text.
constexpr bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace kalvoro
