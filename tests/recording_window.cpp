// SPDX-License-Identifier: MIT
// A window of the link's interface that keeps what is written to it, for tests without Qt.
#include "tests/recording_window.h"

#include "link/channels.h"
#include "link/status.h"

#include <string>

namespace kalvoro::test {

// Built once, on the first call, by expanding the link's own channel table: one name for each
// field of channels 1 to group.channels. Later calls return the same map.
const std::map<std::u16string, Property>& scannedControls() {
  static const auto controls = [] {
    std::map<std::u16string, Property> names;
    for (const ChannelGroup& group : kChannelGroups)
      for (int n = 1; n <= group.channels; ++n)
        for (const ChannelField& field : group.fields)
          names.emplace(controlName(group, field, n), field.property);
    return names;
  }();
  return controls;
}

ControlState initialControls() {
  ControlState state;
  // A Value control starts as a bool, the others as a text. Variants holding different
  // alternatives compare unequal, so an unticked box must be false here and not an empty text.
  for (const auto& [name, property] : scannedControls())
    state[name] = property == Property::Value ? ControlValue(false) : ControlValue(std::u16string{});
  state[u"pwmName1"] = u"PWM1";
  state[u"pwmName2"] = u"PWM2";
  return state;
}

std::u16string RecordingWindow::settingText(Setting setting) const {
  switch (setting) {
  case Setting::Address:
    return address;
  case Setting::Port:
    return port;
  case Setting::Password:
    return password;
  }
  return {};
}

void RecordingWindow::setError(std::u16string_view reason) {
  statuses.emplace_back(kStatusError);
  reasons.emplace_back(reason);
}

bool RecordingWindow::setControlProperty(std::u16string_view control, Property property, PropertyValue value) {
  const auto known = scannedControls().find(std::u16string(control));
  const bool isTick = std::holds_alternative<bool>(value);
  // The end test comes first because known->second may not be read without an entry. A tick for a
  // caption is refused, and so is a text for a box.
  if (known == scannedControls().end() || known->second != property || isTick != (property == Property::Value)) {
    ++refusedWrites;
    return false;
  }
  writtenControls.emplace_back(control);
  // The text is copied, since the caller's view need not outlive the call.
  controls[known->first] =
      isTick ? ControlValue(std::get<bool>(value)) : ControlValue(std::u16string(std::get<std::u16string_view>(value)));
  return true;
}

} // namespace kalvoro::test
