// SPDX-License-Identifier: MIT
#include "window/shown_text.h"

#include "link/layout_characters.h"

QString shownText(std::u16string_view sent) {
  // A line break of two characters is one space, so twice the characters shown are enough to look at.
  constexpr std::size_t kLookedAt = 2 * kMaxShownCharacters;
  const std::u16string line = kalvoro::oneLine(sent.substr(0, kLookedAt));
  if (line.size() <= kMaxShownCharacters && sent.size() <= kLookedAt)
    return QString::fromStdU16String(line);
  std::size_t kept = kMaxShownCharacters - 1;
  if (QChar::isHighSurrogate(line[kept - 1]))
    --kept;
  return QStringView(line).left(static_cast<qsizetype>(kept)).toString() + QChar(u'\u2026');
}

bool isShown(const QString& shown, std::u16string_view text) {
  return text.size() <= kMaxShownCharacters && shown == shownText(text);
}
