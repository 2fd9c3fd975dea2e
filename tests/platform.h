// SPDX-License-Identifier: MIT
// What the tests need from the operating system: loopback sockets, a child program and the memory in use.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::test {

/// A loopback port that nothing listens on.
int closedPort();

/// The memory this process holds in RAM (its resident set, on Windows its working set), in KiB.
long residentKiB();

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
