// SPDX-License-Identifier: MIT
// A simulated Kalvoro I/O module: its channels and the status document it answers with.
#include "sim/module.h"

#include "sim/document.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kalvoro::sim {
namespace {

struct AnalogInput {
  double base;
  double swing;
};
constexpr AnalogInput kAnalogInputChannels[kAnalogInputs] = {
    {61.0, 4.0}, {21.5, 0.8}, {4.0, 2.5}, {1.8, 0.2}, {45.0, 6.0}, {12.0, 3.0}, {80.0, 10.0}, {24.1, 0.3},
};

struct NameSet {
  std::string_view digitalInputs[kDigitalInputs];
  std::string_view analogInputs[kAnalogInputs];
  std::string_view measures[kAnalogInputs];
  std::string_view outputs[kOutputs];
  std::string_view pwm[kPwmChannels];
};

const NameSet kEnglish = {
    {"Door", "Window", "Smoke", "Motion", "Flood", "Button", "Gate", "Tamper"},
    {"Boiler", "Room", "Outdoor", "Pressure", "Humidity", "Flow", "Tank", "Supply"},
    {"°C", "°C", "°C", "bar", "%", "l/min", "cm", "V"},
    {"Pump", "Fan", "Heater", "Lights", "Valve A", "Valve B", "Siren", "Lock", "Cooler", "Buzzer", "Motor", "Gate",
     "Sprayer", "Beacon", "Spare 1", "Spare 2"},
    {"Dimmer", "Blower"},
};

const NameSet kRussian = {
    {"Дверь", "Окно", "Дым", "Движение", "Протечка", "Кнопка", "Ворота", "Вскрытие"},
    {"Котёл", "Комната", "Улица", "Давление", "Влажность", "Расход", "Бак", "Питание"},
    {"°C", "°C", "°C", "бар", "%", "л/мин", "см", "В"},
    {"Насос", "Вентиль", "Нагрев", "Свет", "Клапан А", "Клапан Б", "Сирена", "Замок", "Охлад", "Зуммер", "Мотор",
     "Ворота", "Полив", "Маяк", "Резерв 1", "Резерв 2"},
    {"Диммер", "Обдув"},
};

// A channel index as the module writes it: decimal, 1 or 2 digits, no leading zero.
std::optional<int> channelIndex(std::string_view digits, int channels) {
  int n = 0;
  if (digits.empty() || digits.size() > 2 || digits.front() == '0')
    return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc{} || end != digits.data() + digits.size() || n < 1 || n > channels)
    return std::nullopt;
  return n;
}

std::optional<int> wholeNumber(std::string_view digits) {
  int n = 0;
  if (digits.empty() || digits.size() > 4)
    return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc{} || end != digits.data() + digits.size() || n < 0)
    return std::nullopt;
  return n;
}

void appendChannel(std::vector<ChannelElement>& channels, std::string_view group, int n,
                   std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  ChannelElement& channel = channels.emplace_back(ChannelElement{std::string(group) + std::to_string(n), {}});
  for (const auto& [tag, text] : fields)
    channel.fields.emplace_back(tag, text);
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

} // namespace

Module::Module(std::optional<int> lockedOutput, Names names, Inputs inputs)
    : lockedOutput_(lockedOutput), names_(names), inputs_(inputs) {}

void Module::apply(std::string_view key, std::string_view value) {
  if (key.starts_with("Output")) {
    const auto n = channelIndex(key.substr(6), kOutputs);
    if (n && (value == "0" || value == "1"))
      outputs_[*n - 1] = value == "1" && n != lockedOutput_;
  } else if (key.starts_with("PWM")) {
    const auto channel = channelIndex(key.substr(3), kPwmChannels);
    const auto setpoint = wholeNumber(value);
    if (channel && setpoint && *setpoint <= kMaxPwm)
      pwm_[*channel - 1] = *setpoint;
  }
}

std::string Module::document() {
  const unsigned long t = inputs_ == Inputs::Steady ? 0 : step_++;
  const NameSet& names = names_ == Names::Russian ? kRussian : kEnglish;
  std::vector<ChannelElement> channels;
  // The groups stand in another order than the client reads them in.
  for (int n = 1; n <= kOutputs; ++n)
    appendChannel(channels, "Output", n,
                  {{"Name", std::string(names.outputs[n - 1])}, {"Value", outputs_[n - 1] ? "1" : "0"}});
  for (int n = 1; n <= kPwmChannels; ++n)
    appendChannel(channels, "PWM", n,
                  {{"Name", std::string(names.pwm[n - 1])}, {"Value", std::to_string(pwm_[n - 1])}});
  for (int n = 1; n <= kAnalogInputs; ++n) {
    const AnalogInput& input = kAnalogInputChannels[n - 1];
    const double value = input.base + input.swing * std::sin(0.4 * static_cast<double>(t) + n);
    appendChannel(channels, "AnalogInput", n,
                  {{"Name", std::string(names.analogInputs[n - 1])},
                   {"Value", fixed(value, 1)},
                   {"Measure", std::string(names.measures[n - 1])}});
  }
  for (int n = 1; n <= kDigitalInputs; ++n) {
    // Input n changes every n steps; its count is how often it has gone from 0 to 1.
    const unsigned long changes = t / n;
    appendChannel(channels, "DigitalInput", n,
                  {{"Name", std::string(names.digitalInputs[n - 1])},
                   {"Value", changes % 2 ? "1" : "0"},
                   {"Count", std::to_string((changes + 1) / 2)}});
  }
  return statusDocument(channels);
}

} // namespace kalvoro::sim
