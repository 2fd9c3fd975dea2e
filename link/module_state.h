// SPDX-License-Identifier: MIT
// What the module reported of its channels, as the scan read it from the status document.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kalvoro {

/// A field's text exactly as sent; empty when the scan stopped before it.
using Text = std::optional<std::u16string>;

struct DigitalInput {
  Text name;
  Text value;
  Text count;
  bool operator==(const DigitalInput&) const = default;
};

struct AnalogInput {
  Text name;
  Text value;
  Text measure;
  bool operator==(const AnalogInput&) const = default;
};

struct Output {
  Text name;
  std::optional<bool> on;
  bool operator==(const Output&) const = default;
};

struct Pwm {
  Text name;
  Text value;
  bool operator==(const Pwm&) const = default;
};

inline constexpr std::size_t kDigitalInputs = 8;
inline constexpr std::size_t kAnalogInputs = 8;
inline constexpr std::size_t kOutputs = 16;
inline constexpr std::size_t kPwmChannels = 2;

/// Channel n of a group is its element n - 1.
struct ModuleState {
  std::array<DigitalInput, kDigitalInputs> digitalInputs;
  std::array<AnalogInput, kAnalogInputs> analogInputs;
  std::array<Output, kOutputs> outputs;
  std::array<Pwm, kPwmChannels> pwm;
  bool operator==(const ModuleState&) const = default;
};

} // namespace kalvoro
