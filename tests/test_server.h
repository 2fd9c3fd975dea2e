// SPDX-License-Identifier: MIT
// An HTTP server inside the test process on an ephemeral loopback port, recording what it receives.
#pragma once

// closedPort(), which the tests that run this server take from here too.
#include "tests/platform.h"

#include "tests/documents.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvoro::test {

struct ReceivedRequest {
  std::string target;
  std::string connection;
  std::multimap<std::string, std::string> params;
};

class TestServer {
public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// Answers every GET with `handler`; by default with statusDocument() as UTF-8 XML.
  explicit TestServer(Handler handler = {}, const std::string& address = "127.0.0.1");
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::u16string portText() const;
  std::vector<ReceivedRequest> received() const;

private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> ended_ = false;
  int port_ = -1;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
};

/// A module that answers only when let go: whoever asks it waits as long as the test likes. Its answer is
/// statusDocument(). Let go before the server that serves it stops.
class HeldAnswers {
public:
  /// Holds every answer from now on.
  void hold() { setHeld(true); }
  /// Answers what is held, and every request until hold().
  void letGo() { setHeld(false); }
  TestServer::Handler handler();

private:
  void setHeld(bool held);

  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = true;
};

/// The factory settings but for the server's port.
inline TypedSettings typedFor(const TestServer& server) {
  TypedSettings settings;
  settings.port = server.portText();
  return settings;
}

} // namespace kalvoro::test
