// SPDX-License-Identifier: MIT
// The command texts of the operator's commands, and the checks that come before sending one.
#include "link/commands.h"

#include "link/number.h"

#include <algorithm>

namespace kalvoro {

std::u16string outputCommand(int n, bool ticked) { return u"Output" + toDecimal(n) + u"=" + (ticked ? u"1" : u"0"); }

PwmRequest pwmRequest(const std::array<PwmField, 2>& channels) {
  if (std::any_of(channels.begin(), channels.end(), [](const PwmField& field) { return field.value.empty(); }))
    return {false, u"Empty field(s)."};
  for (const PwmField& field : channels) {
    const auto number = toInt16(field.value);
    if (!number)
      return {false, std::u16string(field.name) + u" Value Should be a Whole Number"};
    if (*number < 0 || *number > kMaxPwmValue)
      return {false, std::u16string(field.name) + u" Value Should be Between 0 and 1023"};
  }
  // Only digits pass the checks above, so the texts as typed cannot carry anything but a number.
  return {true, u"PWM1=" + std::u16string(channels[0].value) + u"&PWM2=" + std::u16string(channels[1].value)};
}

} // namespace kalvoro
