// SPDX-License-Identifier: MIT
#include "tests/window_fixture.h"

#include "link/channels.h"

namespace kalvoro::test {
namespace {

// The object name of the control that shows a field of channel n: "diName1".
std::u16string objectName(const ChannelGroup& group, int n, const ChannelField& field) {
  // Built once, on the first call; the views stay valid because they refer to string literals. A
  // group whose element is not among these four makes at() throw std::out_of_range.
  static const std::map<std::u16string_view, std::u16string_view> prefixes = {
      {u"DigitalInput", u"di"}, {u"AnalogInput", u"ai"}, {u"Output", u"do"}, {u"PWM", u"pwm"}};
  return std::u16string(prefixes.at(group.element)) + std::u16string(field.element) + utf16(std::to_string(n));
}

} // namespace

// Writes into its own copy of `before`, so the caller's map stays as it was.
ControlState controlsShowing(const ModuleState& state, ControlState before) {
  forEachField(state, [&before](const ChannelGroup& group, int n, const ChannelField& field, const auto& value) {
    if (value)
      before[objectName(group, n, field)] = *value;
  });
  return before;
}

// An empty text for each field, an unticked box for each output.
ControlState initialControls() {
  ControlState state;
  // The default ModuleState serves only to walk the fields: the values go unused, their types do
  // not.
  forEachField(ModuleState{}, [&state](const ChannelGroup& group, int n, const ChannelField& field, const auto& value) {
    // decay_t strips the const and the reference, since a reference type has no value_type.
    state[objectName(group, n, field)] = typename std::decay_t<decltype(value)>::value_type{};
  });
  // Set after the walk, which would otherwise overwrite them with empty texts.
  state[u"pwmName1"] = u"PWM1";
  state[u"pwmName2"] = u"PWM2";
  return state;
}

ControlState shownControls(const Form1& window) {
  ControlState state;
  for (const auto& [name, value] : initialControls()) {
    // A control that is not found, or is of another kind, gets no entry, so a comparison with a
    // full map tells it apart.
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
