// SPDX-License-Identifier: MIT
// The module's channel groups: how the status document lists them and where the scan keeps each field.
#pragma once

#include "link/module_state.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace kalvoro {

/// Where a field's value stands in a state: a text, or an output's state.
using FieldValue = std::variant<const Text*, const std::optional<bool>*>;

/// One field of every channel of a group: the element that holds it, how channel n keeps its value
/// (false when the value is not one the field takes) and where that value stands.
struct ChannelField {
  std::u16string_view element;
  bool (*store)(ModuleState& module, int n, std::u16string_view value);
  FieldValue (*read)(const ModuleState& module, int n);
};

/// Channel n of the group is the element `element` followed by n ("DigitalInput1").
struct ChannelGroup {
  std::u16string_view element;
  int channels;
  std::span<const ChannelField> fields;
};

/// An output is off (0) or on (1); nothing else is a state.
std::optional<bool> outputState(std::u16string_view text);

/// The two kinds of field, of the channels in `group` of the state and their `member`: a text, kept as
/// sent, and an output's state.
namespace field {
template <auto group, auto member> FieldValue read(const ModuleState& module, int n) {
  return &((module.*group)[n - 1].*member);
}
template <auto group, auto member> bool storeText(ModuleState& module, int n, std::u16string_view value) {
  ((module.*group)[n - 1].*member).emplace(value);
  return true;
}
template <auto group, auto member> bool storeState(ModuleState& module, int n, std::u16string_view value) {
  const auto on = outputState(value);
  (module.*group)[n - 1].*member = on;
  return on.has_value();
}
template <auto group, auto member> constexpr ChannelField text(std::u16string_view element) {
  return {element, storeText<group, member>, read<group, member>};
}
template <auto group, auto member> constexpr ChannelField state(std::u16string_view element) {
  return {element, storeState<group, member>, read<group, member>};
}
} // namespace field

/// Every group's channels have a name, which the module gives them.
inline constexpr std::u16string_view kNameElement = u"Name";

inline constexpr ChannelField kDigitalInputFields[] = {
    field::text<&ModuleState::digitalInputs, &DigitalInput::name>(kNameElement),
    field::text<&ModuleState::digitalInputs, &DigitalInput::value>(u"Value"),
    field::text<&ModuleState::digitalInputs, &DigitalInput::count>(u"Count")};
inline constexpr ChannelField kAnalogInputFields[] = {
    field::text<&ModuleState::analogInputs, &AnalogInput::name>(kNameElement),
    field::text<&ModuleState::analogInputs, &AnalogInput::value>(u"Value"),
    field::text<&ModuleState::analogInputs, &AnalogInput::measure>(u"Measure")};
inline constexpr ChannelField kOutputFields[] = {field::text<&ModuleState::outputs, &Output::name>(kNameElement),
                                                 field::state<&ModuleState::outputs, &Output::on>(u"Value")};
inline constexpr ChannelField kPwmFields[] = {field::text<&ModuleState::pwm, &Pwm::name>(kNameElement),
                                              field::text<&ModuleState::pwm, &Pwm::value>(u"Value")};

inline constexpr ChannelGroup kDigitalInputGroup{u"DigitalInput", kDigitalInputs, kDigitalInputFields};
inline constexpr ChannelGroup kAnalogInputGroup{u"AnalogInput", kAnalogInputs, kAnalogInputFields};
inline constexpr ChannelGroup kOutputGroup{u"Output", kOutputs, kOutputFields};
inline constexpr ChannelGroup kPwmGroup{u"PWM", kPwmChannels, kPwmFields};

/// In the order the scan reads them.
inline constexpr std::array kChannelGroups{kDigitalInputGroup, kAnalogInputGroup, kOutputGroup, kPwmGroup};

/// Whether the field holds an output's state rather than a text.
inline bool holdsState(const ChannelField& field) {
  static const ModuleState empty;
  return std::holds_alternative<const std::optional<bool>*>(field.read(empty, 1));
}

/// Whether the field is its channel's name.
constexpr bool isName(const ChannelField& field) { return field.element == kNameElement; }

/// Calls visit(group, n, field, value) for every field of every channel, in the order the scan reads
/// them; value is the field's Text, or an output's std::optional<bool>.
template <typename Visit> void forEachField(const ModuleState& state, Visit&& visit) {
  for (const ChannelGroup& group : kChannelGroups)
    for (int n = 1; n <= group.channels; ++n)
      for (const ChannelField& field : group.fields)
        std::visit([&](const auto* value) { visit(group, n, field, *value); }, field.read(state, n));
}

} // namespace kalvoro
