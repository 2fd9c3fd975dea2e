// SPDX-License-Identifier: MIT
// The module's channel groups: how the status document lists them and where the scan keeps each field.
#pragma once

#include "link/module_state.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kalvoro {

/// Keeps a field's value in the state of channel n; false when the value is not one the field takes.
using StoreField = bool (*)(ModuleState& state, int n, std::u16string_view value);

/// One field of every channel of a group: the element that holds it and where its value goes.
struct ChannelField {
  std::u16string_view element;
  StoreField store;
};

/// Channel n of the group is the element `element` followed by n ("DigitalInput1").
struct ChannelGroup {
  std::u16string_view element;
  int channels;
  std::span<const ChannelField> fields;
};

/// An output is off (0) or on (1); nothing else is a state.
std::optional<bool> outputState(std::u16string_view text);

/// The two kinds of field: a text, kept as sent, and an output's state.
namespace field {
template <auto group, auto member> bool text(ModuleState& module, int n, std::u16string_view value) {
  ((module.*group)[n - 1].*member).emplace(value);
  return true;
}
template <auto group, auto member> bool state(ModuleState& module, int n, std::u16string_view value) {
  const auto on = outputState(value);
  (module.*group)[n - 1].*member = on;
  return on.has_value();
}
} // namespace field

inline constexpr ChannelField kDigitalInputFields[] = {
    {u"Name", field::text<&ModuleState::digitalInputs, &DigitalInput::name>},
    {u"Value", field::text<&ModuleState::digitalInputs, &DigitalInput::value>},
    {u"Count", field::text<&ModuleState::digitalInputs, &DigitalInput::count>}};
inline constexpr ChannelField kAnalogInputFields[] = {
    {u"Name", field::text<&ModuleState::analogInputs, &AnalogInput::name>},
    {u"Value", field::text<&ModuleState::analogInputs, &AnalogInput::value>},
    {u"Measure", field::text<&ModuleState::analogInputs, &AnalogInput::measure>}};
inline constexpr ChannelField kOutputFields[] = {{u"Name", field::text<&ModuleState::outputs, &Output::name>},
                                                 {u"Value", field::state<&ModuleState::outputs, &Output::on>}};
inline constexpr ChannelField kPwmFields[] = {{u"Name", field::text<&ModuleState::pwm, &Pwm::name>},
                                              {u"Value", field::text<&ModuleState::pwm, &Pwm::value>}};

inline constexpr ChannelGroup kDigitalInputGroup{u"DigitalInput", kDigitalInputs, kDigitalInputFields};
inline constexpr ChannelGroup kAnalogInputGroup{u"AnalogInput", kAnalogInputs, kAnalogInputFields};
inline constexpr ChannelGroup kOutputGroup{u"Output", kOutputs, kOutputFields};
inline constexpr ChannelGroup kPwmGroup{u"PWM", kPwmChannels, kPwmFields};

/// In the order the scan reads them.
inline constexpr std::array kChannelGroups{kDigitalInputGroup, kAnalogInputGroup, kOutputGroup, kPwmGroup};

} // namespace kalvoro
