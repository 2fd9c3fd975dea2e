// SPDX-License-Identifier: MIT
// The simulated module's HTTP face: GET /current_state.xml with the password and one command.
#pragma once

#include "sim/module.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kalvoro::sim {

struct SimulatorOptions {
  std::string password = "admin";
  std::optional<int> lockedOutput;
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

private:
  SimulatorOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listening_ended_ = false;
  mutable std::mutex mutex_;
  Module module_;
  int requests_ = 0;
  std::function<void(const std::string&)> log_;
};

/// The request target with the value of every pw parameter replaced by "***".
std::string maskedTarget(const std::string& target);

} // namespace kalvoro::sim
