// SPDX-License-Identifier: MIT
#include "tests/window_fixture.h"

namespace kalvoro::test {
namespace {

// The object names of the channels' controls: group prefix, field, channel number.
template <typename Each> void forEachControl(ModuleState& state, Each each) {
  const auto named = [](const char* prefix, const char* field, std::size_t i) {
    return utf16(prefix) + utf16(field) + utf16(std::to_string(i + 1));
  };
  for (std::size_t i = 0; i < state.digitalInputs.size(); ++i) {
    auto& [name, value, count] = state.digitalInputs[i];
    each(named("di", "Name", i), name);
    each(named("di", "Value", i), value);
    each(named("di", "Count", i), count);
  }
  for (std::size_t i = 0; i < state.analogInputs.size(); ++i) {
    auto& [name, value, measure] = state.analogInputs[i];
    each(named("ai", "Name", i), name);
    each(named("ai", "Value", i), value);
    each(named("ai", "Measure", i), measure);
  }
  for (std::size_t i = 0; i < state.outputs.size(); ++i) {
    auto& [name, on] = state.outputs[i];
    each(named("do", "Name", i), name);
    each(named("do", "Value", i), on);
  }
  for (std::size_t i = 0; i < state.pwm.size(); ++i) {
    auto& [name, value] = state.pwm[i];
    each(named("pwm", "Name", i), name);
    each(named("pwm", "Value", i), value);
  }
}

} // namespace

ControlState controlsShowing(const ModuleState& state, ControlState before) {
  ModuleState fields = state;
  forEachControl(fields, [&before](const std::u16string& control, const auto& field) {
    if (field)
      before[control] = *field;
  });
  return before;
}

ControlState initialControls() {
  ControlState state;
  ModuleState none;
  forEachControl(none, [&state](const std::u16string& control, const auto& field) {
    using Field = std::decay_t<decltype(field)>;
    state[control] = std::is_same_v<Field, std::optional<bool>> ? ControlValue(false) : ControlValue(u"");
  });
  state[u"pwmName1"] = u"PWM1";
  state[u"pwmName2"] = u"PWM2";
  return state;
}

ControlState shownControls(const Form1& window) {
  ControlState state;
  for (const auto& [name, value] : initialControls()) {
    QWidget* widget = window.findChild<QWidget*>(QString::fromStdU16String(name));
    if (auto* label = qobject_cast<QLabel*>(widget))
      state[name] = label->text().toStdU16String();
    else if (auto* box = qobject_cast<QLineEdit*>(widget))
      state[name] = box->text().toStdU16String();
    else if (auto* check = qobject_cast<QCheckBox*>(widget))
      state[name] = check->isChecked();
  }
  return state;
}

} // namespace kalvoro::test
