// SPDX-License-Identifier: MIT
// The kalvoro-sim program itself: its options, its request log and how it stops.
#include "link/exchange.h"
#include "tests/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kalvoro::test {
namespace {

struct Finished {
  int exitCode;
  std::string output;
};

// Starts the simulator with the arguments; the caller reads, interrupts and reaps it.
class Program {
public:
  explicit Program(const std::vector<std::string>& arguments) : child_(KALVORO_SIM_PATH, arguments) {}

  /// Reads the output until it holds `text`, or for at most five seconds.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (read_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
      if (!child_.readAvailable(read_))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_.find(text) != std::string::npos;
  }

  void interrupt() { child_.interrupt(); }

  Finished finish() {
    const int exitCode = child_.wait(read_);
    return {exitCode, read_};
  }

private:
  ChildProcess child_;
  std::string read_;
};

TEST(SimulatorProgram, RefusesBadOptionsWithExitCode2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "0"},         {"--port", "65536"}, {"--port", "71a"},
      {"--lock-output", "17"}, {"--fault", "nope"}, {"--status", "99"},
      {"--what", "x"},         {"--port"},          {"stray"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    const Finished run = Program(arguments).finish();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("kalvoro-sim: "), std::string::npos) << run.output;
  }
  const Finished help = Program({"--help"}).finish();
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--fault"), std::string::npos);
}

TEST(SimulatorProgram, ServesLogsWithoutThePasswordAndStopsOnCtrlC) {
  const std::string port = std::to_string(closedPort());
  Program program({"--port", port, "--password", "s3cret"});
  ASSERT_TRUE(program.waitFor("serving http://127.0.0.1:" + port + "/current_state.xml"));
  const auto answer = fetch("http://127.0.0.1:" + port + "/current_state.xml?pw=s3cret&Output4=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  ASSERT_TRUE(program.waitFor("Output4=1 -> 200"));

  program.interrupt();
  const Finished run = program.finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("GET /current_state.xml?pw=***&Output4=1 -> 200"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("stopped"), std::string::npos) << run.output;
}

} // namespace
} // namespace kalvoro::test
