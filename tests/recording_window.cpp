// SPDX-License-Identifier: MIT
// A window of the link's interface that keeps what is written to it, for tests without Qt.
#include "tests/recording_window.h"

#include "link/number.h"

#include <string>

namespace kalvoro::test {

const std::map<std::u16string, std::u16string>& scannedControls() {
  static const auto controls = [] {
    struct Fields {
      std::u16string_view prefix;
      int channels;
      std::vector<std::pair<std::u16string_view, std::u16string_view>> fields;
    };
    const Fields groups[] = {
        {u"di", 8, {{u"Name", u"Caption"}, {u"Value", u"Caption"}, {u"Count", u"Caption"}}},
        {u"ai", 8, {{u"Name", u"Caption"}, {u"Value", u"Caption"}, {u"Measure", u"Caption"}}},
        {u"do", 16, {{u"Name", u"Caption"}, {u"Value", u"value"}}},
        {u"pwm", 2, {{u"Name", u"Caption"}, {u"Value", u"Text"}}},
    };
    std::map<std::u16string, std::u16string> names;
    for (const auto& group : groups)
      for (int n = 1; n <= group.channels; ++n)
        for (const auto& [field, property] : group.fields) {
          std::u16string name(group.prefix);
          name += field;
          name += toDecimal(n);
          names.emplace(name, property);
        }
    return names;
  }();
  return controls;
}

ControlState initialControls() {
  ControlState state;
  for (const auto& [name, property] : scannedControls())
    state[name] = property == u"value" ? ControlValue(0) : ControlValue(std::u16string{});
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

bool RecordingWindow::setControlProperty(std::u16string_view control, std::u16string_view property,
                                         PropertyValue value) {
  const auto known = scannedControls().find(std::u16string(control));
  const bool isState = std::holds_alternative<int>(value);
  if (known == scannedControls().end() || known->second != property || isState != (property == u"value") ||
      (isState && std::get<int>(value) != 0 && std::get<int>(value) != 1)) {
    ++refusedWrites;
    return false;
  }
  writtenControls.emplace_back(control);
  controls[known->first] =
      isState ? ControlValue(std::get<int>(value)) : ControlValue(std::u16string(std::get<std::u16string_view>(value)));
  return true;
}

} // namespace kalvoro::test
