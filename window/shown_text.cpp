// SPDX-License-Identifier: MIT
#include "window/shown_text.h"

QString shownText(std::u16string_view text) {
  if (text.size() <= kMaxShownCharacters)
    return QStringView(text).toString();
  std::size_t kept = kMaxShownCharacters - 1;
  if (QChar::isHighSurrogate(text[kept - 1]))
    --kept;
  return QStringView(text.substr(0, kept)).toString() + QChar(u'\u2026');
}

bool isShown(const QString& shown, std::u16string_view text) {
  return text.size() <= kMaxShownCharacters && QStringView(shown) == QStringView(text);
}
