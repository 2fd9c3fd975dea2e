// SPDX-License-Identifier: MIT
// The command texts of the operator's commands, and the checks that come before sending one.
#include "link/commands.h"

#include "link/layout_characters.h"
#include "link/number.h"
#include "link/status.h"

#include <algorithm>

namespace kalvoro {

namespace {

// A channel's name as a message shows it: on the message's one line, and with nothing that turns the
// direction of the words after it.
std::u16string inMessage(std::u16string_view name) {
  std::u16string shown;
  for (const char16_t c : name)
    if (!isBidiControl(c))
      shown += isSeparator(c) ? u' ' : c;
  return shown;
}

} // namespace

std::u16string outputCommand(int n, bool ticked) { return u"Output" + toDecimal(n) + u"=" + (ticked ? u"1" : u"0"); }

PwmRequest pwmRequest(const std::array<PwmField, 2>& channels) {
  if (std::any_of(channels.begin(), channels.end(), [](const PwmField& field) { return field.value.empty(); }))
    return {false, std::u16string(statusText(Status::EmptyFields))};
  for (const PwmField& field : channels) {
    const auto number = toInt16(field.value);
    if (!number)
      return {false, inMessage(field.name) + std::u16string(statusText(Status::NotWhole))};
    if (*number < 0 || *number > kMaxPwmValue)
      return {false, inMessage(field.name) + std::u16string(statusText(Status::OutOfRange))};
  }
  // Only digits pass the checks above, so the texts as typed cannot carry anything but a number.
  return {true, u"PWM1=" + std::u16string(channels[0].value) + u"&PWM2=" + std::u16string(channels[1].value)};
}

} // namespace kalvoro
