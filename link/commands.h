// SPDX-License-Identifier: MIT
// The command texts of the operator's commands, and the checks that come before sending one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalvoro {

inline constexpr int kMaxPwmValue = 1023;

/// "Output" n "=" and the box's new state: Output5=1.
std::u16string outputCommand(int n, bool ticked);

/// One PWM channel as the window shows it: its name label and the value typed into its box.
struct PwmField {
  std::u16string_view name;
  std::u16string_view value;
};

/// Either the command that sends both PWM values as plain decimal numbers, or the status text that
/// refuses them.
struct PwmRequest {
  bool accepted;
  std::u16string text;
};

/// Checks both values (present, whole numbers, 0..1023; the first channel before the second). A refusal
/// names the channel on one line (oneLine), its direction controls gone and the name between a first
/// strong isolate (U+2068) and a pop directional isolate (U+2069).
PwmRequest pwmRequest(const std::array<PwmField, 2>& channels);

} // namespace kalvoro
