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
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kalvoro::sim {

/// Ways in which the simulated module misbehaves on purpose, to show how the client copes.
enum class Fault {
  None,
  Silent,   // accepts the connection and never answers
  Trickle,  // sends the answer one byte at a time, far slower than any client waits
  Cut,      // closes the connection half-way through the body
  Endless,  // sends a body that never ends
  Redirect, // answers with a redirect to another port
  Status,   // answers with the chosen HTTP status and a page that is no status document
  Charset,  // sends the document in windows-1251, with Russian names, and says so
  Garbage,  // sends random bytes
  Slow,     // carries out every request and answers it, but only after a second
};

/// The fault of a command-line name ("silent", "trickle", ...), or nothing.
std::optional<Fault> faultNamed(std::string_view name);
/// The names faultNamed() knows, for the usage text.
std::string faultNames();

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
  /// Waits for the time given, or less when the simulator stops; false when it stops.
  bool pause(std::chrono::milliseconds time);
  void answer(const httplib::Request& request, httplib::Response& response);
  void log(const std::string& line);
  void answerWithFault(const httplib::Request& request, httplib::Response& response);

  SimulatorOptions options_;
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
