// SPDX-License-Identifier: MIT
// The command texts of the operator's commands, and the checks that come before sending one.
#include "link/commands.h"

#include "link/layout_characters.h"
#include "link/number.h"
#include "link/status.h"

#include <algorithm>

namespace kalvoro {

namespace {

// A channel's name as a message shows it: on the message's one line, and isolated, with no direction
// control of its own, so that a right-to-left name does not carry the words after it before it.
std::u16string inMessage(std::u16string_view name) {
  std::u16string shown = oneLine(name);
  std::erase_if(shown, isBidiControl);
  return u'\u2068' + shown + u'\u2069';
}

} // namespace

std::u16string outputCommand(int n, bool ticked) { return u"Output" + toDecimal(n) + u"=" + (ticked ? u"1" : u"0"); }

PwmRequest pwmRequest(const std::array<PwmField, 2>& channels) {
  if (std::any_of(channels.begin(), channels.end(), [](const PwmField& field) { return field.value.empty(); }))
    return {false, std::u16string(statusText(Status::EmptyFields))};
  std::array<std::u16string, 2> numbers;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto number = toInt16(channels[i].value);
    if (!number)
      return {false, inMessage(channels[i].name) + std::u16string(statusText(Status::NotWhole))};
    if (*number < 0 || *number > kMaxPwmValue)
      return {false, inMessage(channels[i].name) + std::u16string(statusText(Status::OutOfRange))};
    // The number, not the text typed: a module may take "00200" for no number or "-0" for a negative one.
    numbers[i] = toDecimal(*number);
  }
  return {true, u"PWM1=" + numbers[0] + u"&PWM2=" + numbers[1]};
}

} // namespace kalvoro
