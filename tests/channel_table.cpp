// SPDX-License-Identifier: MIT
// Prints the channel groups as JSON, for the checks that drive the real window from Python: the link's
// channels and fields, what the window calls a channel, and what shows each field ("caption" for a
// label, "text" for a text box, "value" for an output's box).
#include "link/channels.h"
#include "window/layout.h"

#include <iostream>
#include <string>

namespace {

std::string quoted(std::u16string_view text) {
  std::string json = "\"";
  for (const char16_t c : text)
    json += static_cast<char>(c); // the table's texts are ASCII
  return json + "\"";
}

// What the window shows a field in: a box for an output's state, a text box for a PWM value, a label for
// every other text.
const char* shownIn(const kalvoro::ChannelGroup& group, const kalvoro::ChannelField& field) {
  if (std::holds_alternative<const std::optional<bool>*>(field.read(kalvoro::ModuleState{}, 1)))
    return "\"value\"";
  if (group.element == kalvoro::kPwmGroup.element && field.element != u"Name")
    return "\"text\"";
  return "\"caption\"";
}

struct Shown {
  const kalvoro::ChannelGroup& group;
  const layout::ChannelControls& controls;
};

} // namespace

int main() {
  const Shown groups[] = {{kalvoro::kDigitalInputGroup, layout::kDigitalInputControls},
                          {kalvoro::kAnalogInputGroup, layout::kAnalogInputControls},
                          {kalvoro::kOutputGroup, layout::kOutputControls},
                          {kalvoro::kPwmGroup, layout::kPwmControls}};
  std::cout << "[\n";
  const char* groupSeparator = "";
  for (const auto& [group, controls] : groups) {
    std::cout << groupSeparator << "  {\"element\": " << quoted(group.element) << ", \"kind\": \"" << controls.kind
              << "\", \"channels\": " << group.channels << ", \"fields\": [";
    const char* fieldSeparator = "";
    for (const kalvoro::ChannelField& field : group.fields) {
      std::cout << fieldSeparator << "{\"element\": " << quoted(field.element)
                << ", \"property\": " << shownIn(group, field) << "}";
      fieldSeparator = ", ";
    }
    std::cout << "]}";
    groupSeparator = ",\n";
  }
  std::cout << "\n]\n";
}
