// SPDX-License-Identifier: MIT
// What the tests need from the operating system: loopback sockets, a child program and the memory in use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::test {

/// A loopback port that nothing listens on.
int closedPort();

/// The memory this process holds in RAM (its resident set, on Windows its working set), in KiB.
long residentKiB();

/// Runs `body` in a child process with a network and a mount namespace of its own, where only its
/// loopback interface is, up; its exit code, or nothing where the system refuses such namespaces (a
/// user who is not root, or Windows). Call it before the test starts any thread.
std::optional<int> inPrivateNetwork(const std::function<int()>& body);
/// In a private network: gives the loopback interface the IPv6 address too, as a link-local one.
bool addLoopbackAddress(const std::string& ipv6, int prefixLength);
/// In a private network: makes /etc/resolv.conf read as `contents`.
bool replaceResolverConfiguration(const std::string& contents);
/// In a private network: a name server on 127.0.0.1 port 53 that takes every query and answers none.
bool startSilentNameServer();

/// A TCP socket listening on a free port of 127.0.0.1, for a server that misbehaves below HTTP.
class LoopbackListener {
public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const;
  /// Accepts one connection, reads its request, sends `start` and resets the connection; false if
  /// stop() came first.
  bool resetNextConnection(std::string_view start);
  /// Accepts one connection, reads its request, sends `answer` and ends the stream in order; false if
  /// stop() came first.
  bool answerNextConnection(std::string_view answer);
  /// Ends a resetNextConnection() waiting on another thread, and any that follows.
  void stop();

private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
};

/// A program running with its standard output and standard error in one pipe to this process.
class ChildProcess {
public:
  ChildProcess(const std::string& path, const std::vector<std::string>& arguments);
  /// Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Appends to `output` what the program has written so far, without waiting; false if nothing was new.
  bool readAvailable(std::string& output);
  /// Asks the program to stop, as Ctrl+C in its terminal does.
  void interrupt();
  /// Waits until the program ends and appends the rest of its output; its exit code, or -1 if it did
  /// not exit by itself.
  int wait(std::string& output);

private:
  struct Process;
  std::unique_ptr<Process> process_;
};

} // namespace kalvoro::test
