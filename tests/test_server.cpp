// SPDX-License-Identifier: MIT
// An HTTP server inside the test process on an ephemeral loopback port, recording what it receives.
#include "tests/test_server.h"

#include "tests/documents.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

LoopbackSocket bindLoopbackSocket() {
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
  return {descriptor, ntohs(address.sin_port)};
}

int closedPort() {
  // Bound and released at once, without listening: connections to it are refused.
  const auto [descriptor, port] = bindLoopbackSocket();
  close(descriptor);
  return port;
}

} // namespace kalvoro::test
