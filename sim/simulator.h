// SPDX-License-Identifier: MIT
// The simulated module's HTTP face: GET /current_state.xml with the password and one command.
#pragma once

#include "sim/module.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kalvoro::sim {

/// Ways in which the simulated module misbehaves on purpose, to show how the client copes. Each but
/// None has its row in Simulator::faultModes(), which gives its name, its help line and what it does.
enum class Fault { None, Silent, Trickle, Cut, Endless, Redirect, Status, Charset, Garbage, Slow };

class Simulator;
/// How the simulator answers one request.
using Answering = void (*)(Simulator& simulator, const httplib::Request& request, httplib::Response& response);

/// A way of misbehaving as the program offers it.
struct FaultMode {
  Fault fault;
  std::string_view name; // on the command line
  std::string_view help; // its line in --help
  Answering answer;
  Names names = Names::English; // of the module's channels
};

/// The fault of a command-line name ("silent", "trickle", ...), or nothing.
std::optional<Fault> faultNamed(std::string_view name);

struct SimulatorOptions {
  std::string password = "admin";
  std::optional<int> lockedOutput;
  Inputs inputs = Inputs::Changing;
  Fault fault = Fault::None;
  int faultStatus = 500;
  std::chrono::milliseconds trickleDelay{500};
  std::chrono::milliseconds slowDelay{1000};
};

class Simulator {
public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  /// Every way of misbehaving, in the order --help lists them.
  static std::span<const FaultMode> faultModes();

  /// Called with one line per request, the password masked.
  void setLog(std::function<void(const std::string&)> log);

  /// Listens on address:port (port 0 picks a free one) on a thread of its own; returns the port,
  /// or nothing when it cannot listen there. Returns once the server accepts connections.
  std::optional<int> start(const std::string& address, int port);
  void stop();

  /// How many requests have been answered.
  int requests() const;
  /// Whether output n is on now.
  bool output(int n) const;

private:
  /// The row of a fault; None's is the module's normal answer.
  static const FaultMode& modeOf(Fault fault);
  /// Waits for the time given, or less when the simulator stops; false when it stops.
  bool pause(std::chrono::milliseconds time);
  void log(const std::string& line);
  /// The status document now, no command applied.
  std::string state();
  /// Checks the password and applies the request's commands; the document of the state they leave,
  /// or nothing after answering that the password is wrong.
  std::optional<std::string> carryOut(const httplib::Request& request, httplib::Response& response);

  static void answerNormally(Simulator& simulator, const httplib::Request& request, httplib::Response& response);

  SimulatorOptions options_;
  const FaultMode& mode_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listening_ended_ = false;
  std::atomic<bool> workers_ready_ = false;
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  Module module_;
  int requests_ = 0;
  std::function<void(const std::string&)> log_;
};

/// The request target with the value of every pw parameter replaced by "***".
std::string maskedTarget(const std::string& target);

} // namespace kalvoro::sim
