// SPDX-License-Identifier: MIT
// How much of a module's text a field shows.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

/// Fields are small boxes. A text longer than any real name or value is cut, visibly, so that an
/// answer of any size is laid out and painted at once.
inline constexpr std::size_t kMaxShownCharacters = 256;

/// The text as a field shows it, on one line (kalvoro::oneLine): all of it, or its first 255 characters
/// and "…".
QString shownText(std::u16string_view text);

/// Whether a field that shows `shown` already shows `text`.
bool isShown(const QString& shown, std::u16string_view text);
