// SPDX-License-Identifier: MIT
// The module's channel groups: how the status document lists them and which control shows each field.
#pragma once

#include "link/window_operations.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kalvoro {

/// One field of every channel of a group: the element that holds it and what it sets of its control.
struct ChannelField {
  std::u16string_view element;
  Property property;
};

/// A channel n of the group is the element `element` followed by n; the control that shows its field
/// F is named `controlPrefix`, F and n ("diName1"). `kind` is what the window calls one channel.
struct ChannelGroup {
  std::u16string_view element;
  std::u16string_view controlPrefix;
  std::u16string_view kind;
  int channels;
  std::span<const ChannelField> fields;
};

inline constexpr ChannelField kDigitalInputFields[] = {
    {u"Name", Property::Caption}, {u"Value", Property::Caption}, {u"Count", Property::Caption}};
inline constexpr ChannelField kAnalogInputFields[] = {
    {u"Name", Property::Caption}, {u"Value", Property::Caption}, {u"Measure", Property::Caption}};
inline constexpr ChannelField kOutputFields[] = {{u"Name", Property::Caption}, {u"Value", Property::Value}};
inline constexpr ChannelField kPwmFields[] = {{u"Name", Property::Caption}, {u"Value", Property::Text}};

inline constexpr ChannelGroup kDigitalInputGroup{u"DigitalInput", u"di", u"digital input", 8, kDigitalInputFields};
inline constexpr ChannelGroup kAnalogInputGroup{u"AnalogInput", u"ai", u"analog input", 8, kAnalogInputFields};
inline constexpr ChannelGroup kOutputGroup{u"Output", u"do", u"output", 16, kOutputFields};
inline constexpr ChannelGroup kPwmGroup{u"PWM", u"pwm", u"PWM", 2, kPwmFields};

/// In the order the scan reads them.
inline constexpr std::array kChannelGroups{kDigitalInputGroup, kAnalogInputGroup, kOutputGroup, kPwmGroup};

/// The name of the controls that show field of every channel of group, but for the number: "diName".
std::u16string controlNamePrefix(const ChannelGroup& group, const ChannelField& field);
/// The control that shows field of channel n of group: "diName1".
std::u16string controlName(const ChannelGroup& group, const ChannelField& field, int n);

} // namespace kalvoro
