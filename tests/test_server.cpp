// SPDX-License-Identifier: MIT
// An HTTP server inside the test process on an ephemeral loopback port, recording what it receives.
#include "tests/test_server.h"

#include "tests/documents.h"

#include <chrono>

namespace kalvoro::test {

TestServer::TestServer(Handler handler, const std::string& address) {
  if (!handler)
    handler = [](const httplib::Request&, httplib::Response& response) {
      response.set_content(statusDocument(), "text/xml; charset=utf-8");
    };
  server_.Get(".*", [this, handler](const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex_);
      received_.push_back({request.target, request.get_header_value("Connection"), request.params});
    }
    handler(request, response);
  });
  port_ = server_.bind_to_any_port(address);
  if (port_ <= 0)
    return;
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    ended_ = true;
  });
  while (!server_.is_running() && !ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

std::u16string TestServer::portText() const { return utf16(std::to_string(port_)); }

std::vector<ReceivedRequest> TestServer::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

TestServer::Handler HeldAnswers::handler() {
  return [this](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    response.set_content(statusDocument(), "text/xml");
  };
}

void HeldAnswers::setHeld(bool held) {
  {
    const std::lock_guard lock(mutex_);
    held_ = held;
  }
  released_.notify_all();
}

} // namespace kalvoro::test
