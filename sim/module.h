// SPDX-License-Identifier: MIT
// A simulated Kalvoro I/O module: its channels and the status document it answers with.
// The document is written here by the simulator's own code, not from the client's channel table, so
// that the tests that read it through the client check that table instead of repeating it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoro::sim {

inline constexpr int kDigitalInputs = 8;
inline constexpr int kAnalogInputs = 8;
inline constexpr int kOutputs = 16;
inline constexpr int kPwmChannels = 2;
inline constexpr int kMaxPwm = 1023;

/// The language the module's channel names are in.
enum class Names { English, Russian };

/// Whether the inputs move on with every answer, or keep their first values.
enum class Inputs { Changing, Steady };

class Module {
public:
  /// A locked output refuses every switch and always reports 0.
  explicit Module(std::optional<int> lockedOutput = std::nullopt, Names names = Names::English,
                  Inputs inputs = Inputs::Changing);

  /// Applies one query key of a command; keys and values the module does not know are ignored.
  void apply(std::string_view key, std::string_view value);

  /// The status document of the current state. Unless the inputs are steady, each call advances
  /// them one step, so that successive answers differ in a way that is the same on every run.
  std::string document();

  bool output(int n) const { return outputs_.at(n - 1); }
  int pwm(int channel) const { return pwm_.at(channel - 1); }

private:
  std::optional<int> lockedOutput_;
  Names names_;
  Inputs inputs_;
  std::array<bool, kOutputs> outputs_{};
  std::array<int, kPwmChannels> pwm_{512, 0};
  unsigned long step_ = 0;
};

} // namespace kalvoro::sim
