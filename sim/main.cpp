// SPDX-License-Identifier: MIT
// kalvoro-sim: a stand-in for the Kalvoro I/O module, so that the client can run without hardware.
#include "sim/simulator.h"
#include "sim/stop_requests.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

constexpr int kUsageError = 2;

constexpr std::string_view kUsage = R"(Usage: kalvoro-sim [options]
Answers GET /current_state.xml like a Kalvoro I/O module.

  --address ADDRESS   address to listen on (default 127.0.0.1)
  --port PORT         port to listen on, 1 to 65535 (default 7171)
  --password TEXT     the module's password (default admin)
  --lock-output N     output N (1 to 16) refuses to switch on and always reports 0
  --steady            the inputs keep their first values instead of changing with every answer
  --fault FAULT       misbehave on purpose, to show how the client copes:
                        silent    accept the connection and never answer
                        trickle   answer one byte every half second
                        cut       close the connection half-way through the body
                        endless   send a body that never ends
                        redirect  answer with a redirect to the next port
                        status    answer with the --status code and an HTML page
                        charset   send the document in windows-1251, with Russian names
                        garbage   send random bytes
                        slow      carry out every request, but answer it only after a second
  --status CODE       the HTTP status of --fault status, 100 to 599 (default 500)
  --help              show this text
)";

struct Options {
  std::string address = "127.0.0.1";
  int port = 7171;
  kalvoro::sim::SimulatorOptions simulator;
};

[[noreturn]] void failUsage(const std::string& message) {
  std::cerr << "kalvoro-sim: " << message << "\nTry 'kalvoro-sim --help'.\n";
  std::exit(kUsageError);
}

int numberIn(std::string_view option, const std::string& text, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high)
    failUsage(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not '" + text + "'");
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (option == "--steady") {
      options.simulator.inputs = kalvoro::sim::Inputs::Steady;
      continue;
    }
    if (i + 1 >= argc)
      failUsage(option.starts_with("--") ? std::string(option) + " needs a value"
                                         : "unknown argument '" + std::string(option) + "'");
    const std::string value = argv[++i];
    if (option == "--address")
      options.address = value;
    else if (option == "--port")
      options.port = numberIn(option, value, 1, 65535);
    else if (option == "--password")
      options.simulator.password = value;
    else if (option == "--lock-output")
      options.simulator.lockedOutput = numberIn(option, value, 1, kalvoro::sim::kOutputs);
    else if (option == "--status")
      options.simulator.faultStatus = numberIn(option, value, 100, 599);
    else if (option == "--fault") {
      const auto fault = kalvoro::sim::faultNamed(value);
      if (!fault)
        failUsage("--fault takes one of " + kalvoro::sim::faultNames() + ", not '" + value + "'");
      options.simulator.fault = *fault;
    } else
      failUsage("unknown option '" + std::string(option) + "'");
  }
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
