// SPDX-License-Identifier: MIT
// kalvoro-sim: a stand-in for the Kalvoro I/O module, so that the client can run without hardware.
#include "sim/simulator.h"
#include "sim/stop_requests.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

using kalvoro::sim::Fault;
using kalvoro::sim::Simulator;

constexpr int kUsageError = 2;

struct Options {
  std::string address = "127.0.0.1";
  int port = 7171;
  kalvoro::sim::SimulatorOptions simulator;
  bool statusGiven = false;
};

[[noreturn]] void failUsage(const std::string& message) {
  std::cerr << "kalvoro-sim: " << message << "\nTry 'kalvoro-sim --help'.\n";
  std::exit(kUsageError);
}

int numberIn(std::string_view option, const std::string& text, int low, int high) {
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || last != end || value < low || value > high)
    failUsage(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not '" + text + "'");
  return value;
}

std::string faultNames() {
  std::string names;
  for (const auto& mode : Simulator::faultModes())
    names += (names.empty() ? "" : ", ") + std::string(mode.name);
  return names;
}

[[noreturn]] void showUsage();

struct Option {
  std::string_view name;
  std::string_view value; // what it takes, as --help calls it; empty when it takes nothing
  std::string_view help;
  void (*apply)(Options& options, std::string_view name, const std::string& value);
};

constexpr Option kOptions[] = {
    {"--address", "ADDRESS", "address to listen on (default 127.0.0.1)",
     [](Options& options, std::string_view, const std::string& value) { options.address = value; }},
    {"--port", "PORT", "port to listen on, 1 to 65535 (default 7171)",
     [](Options& options, std::string_view name, const std::string& value) {
       options.port = numberIn(name, value, 1, 65535);
     }},
    {"--password", "TEXT", "the module's password (default admin)",
     [](Options& options, std::string_view, const std::string& value) { options.simulator.password = value; }},
    {"--lock-output", "N", "output N (1 to 16) refuses to switch on and always reports 0",
     [](Options& options, std::string_view name, const std::string& value) {
       options.simulator.lockedOutput = numberIn(name, value, 1, kalvoro::sim::kOutputs);
     }},
    {"--steady", "", "the inputs keep their first values instead of changing with every answer",
     [](Options& options, std::string_view, const std::string&) {
       options.simulator.inputs = kalvoro::sim::Inputs::Steady;
     }},
    {"--fault", "MODE", "misbehave on purpose, to show how the client copes:",
     [](Options& options, std::string_view name, const std::string& value) {
       const auto fault = kalvoro::sim::faultNamed(value);
       if (!fault)
         failUsage(std::string(name) + " takes one of " + faultNames() + ", not '" + value + "'");
       options.simulator.fault = *fault;
     }},
    {"--status", "CODE", "the HTTP status of --fault status, 100 to 599 (default 500)",
     [](Options& options, std::string_view name, const std::string& value) {
       options.simulator.faultStatus = numberIn(name, value, 100, 599);
       options.statusGiven = true;
     }},
    {"--help", "", "show this text", [](Options&, std::string_view, const std::string&) { showUsage(); }},
};

void showUsage() {
  std::string usage = "Usage: kalvoro-sim [options]\nAnswers GET /current_state.xml like a Kalvoro I/O module.\n\n";
  const auto column = [](std::string text, std::size_t width) {
    text.resize(std::max(width, text.size() + 1), ' ');
    return text;
  };
  for (const Option& option : kOptions) {
    const std::string synopsis =
        std::string(option.name) + (option.value.empty() ? "" : " ") + std::string(option.value);
    usage += "  " + column(synopsis, 20) + std::string(option.help) + "\n";
    if (option.name == "--fault")
      for (const auto& mode : Simulator::faultModes())
        usage += std::string(24, ' ') + column(std::string(mode.name), 10) + std::string(mode.help) + "\n";
  }
  std::cout << usage;
  std::exit(0);
}

const Option* optionNamed(std::string_view name) {
  for (const Option& option : kOptions)
    if (name == option.name)
      return &option;
  return nullptr;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const Option* option = optionNamed(argument);
    if (!option)
      failUsage((argument.starts_with("-") ? "unknown option '" : "unexpected argument '") + argument + "'");
    std::string value;
    if (!option->value.empty()) {
      // An option in the value's place means that the value was left out.
      if (i + 1 >= argc || optionNamed(argv[i + 1]))
        failUsage(std::string(option->name) + " needs a value");
      value = argv[++i];
    }
    option->apply(options, option->name, value);
  }
  if (options.statusGiven && options.simulator.fault != Fault::Status)
    failUsage("--status applies only to --fault status");
  return options;
}

} // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);

  // Before the simulator starts its threads, so that none of them takes a stop request.
  kalvoro::sim::StopRequests stopRequests;

  kalvoro::sim::Simulator simulator(options.simulator);
  // One write a line, so that lines from concurrent requests do not interleave.
  simulator.setLog([](const std::string& line) { std::cout << (line + "\n") << std::flush; });
  const auto port = simulator.start(options.address, options.port);
  if (!port) {
    std::cerr << "kalvoro-sim: cannot listen on " << options.address << " port " << options.port << "\n";
    return 1;
  }
  const bool ipv6 = options.address.find(':') != std::string::npos;
  std::cout << "kalvoro-sim: serving http://" << (ipv6 ? "[" + options.address + "]" : options.address) << ":" << *port
            << "/current_state.xml (Ctrl+C stops)\n"
            << std::flush;

  stopRequests.wait();
  simulator.stop();
  std::cout << "kalvoro-sim: stopped\n" << std::flush;
  return 0;
}
