// SPDX-License-Identifier: MIT
// Whole numbers as the module and the operator write them.
#include "link/number.h"

#include <limits>

namespace kalvoro {

std::optional<std::int16_t> toInt16(std::u16string_view text) {
  const bool negative = !text.empty() && text.front() == u'-';
  if (negative)
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  // The magnitude of the most negative value: a larger one is out of range whatever its sign, and stopping
  // there keeps a long run of digits from overflowing.
  constexpr long kLimit = -static_cast<long>(std::numeric_limits<std::int16_t>::min());
  long magnitude = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    magnitude = magnitude * 10 + (c - u'0');
    if (magnitude > kLimit)
      return std::nullopt;
  }
  const long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::u16string toDecimal(int n) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n > 0);
  return digits;
}

} // namespace kalvoro
