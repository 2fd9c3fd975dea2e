// SPDX-License-Identifier: MIT
// The simulated module's HTTP face: GET /current_state.xml with the password and one command.
#include "sim/simulator.h"

#include <httplib.h>

namespace kalvoro::sim {

std::string maskedTarget(const std::string& target) {
  std::string masked = target;
  std::size_t at = masked.find('?');
  while (at != std::string::npos) {
    const std::size_t start = at + 1;
    const std::size_t end = masked.find('&', start);
    const std::size_t length = (end == std::string::npos ? masked.size() : end) - start;
    if (masked.compare(start, 3, "pw=") == 0 && length >= 3)
      masked.replace(start + 3, length - 3, "***");
    at = masked.find('&', start);
  }
  return masked;
}

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()), module_(options_.lockedOutput) {
  server_->Get("/current_state.xml", [this](const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    ++requests_;
    if (!request.has_param("pw") || request.get_param_value("pw") != options_.password) {
      response.status = 401;
      response.set_content("Wrong password.\n", "text/plain");
      return;
    }
    for (const auto& [key, value] : request.params)
      module_.apply(key, value);
    response.set_content(module_.document(), "text/xml; charset=utf-8");
  });
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    std::function<void(const std::string&)> log;
    {
      const std::lock_guard lock(mutex_);
      log = log_;
    }
    if (log)
      log(request.method + " " + maskedTarget(request.target) + " -> " + std::to_string(response.status));
  });
}

Simulator::~Simulator() { stop(); }

void Simulator::setLog(std::function<void(const std::string&)> log) {
  const std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

std::optional<int> Simulator::start(const std::string& address, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
  if (bound <= 0)
    return std::nullopt;
  listening_ended_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_ended_ = true;
  });
  // A stop() before the listening loop runs would be lost, so wait until it does.
  while (!server_->is_running() && !listening_ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void Simulator::stop() {
  if (!thread_.joinable())
    return;
  server_->stop();
  thread_.join();
}

int Simulator::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

} // namespace kalvoro::sim
