// SPDX-License-Identifier: MIT
// The kalvoro-sim program itself: its options, its request log and how it stops.
#include "link/exchange.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kalvoro::test {
namespace {

struct Finished {
  int exitCode;
  std::string output;
};

// Starts the simulator with the arguments; the caller reads, signals and reaps it.
class Program {
public:
  explicit Program(std::vector<std::string> arguments) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe[1], STDOUT_FILENO);
      dup2(pipe[1], STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(KALVORO_SIM_PATH)};
      for (auto& argument : arguments)
        argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(KALVORO_SIM_PATH, argv.data());
      _exit(127);
    }
    close(pipe[1]);
    output_ = pipe[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(output_);
  }

  /// Reads the output until it holds `text`, or for at most five seconds.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    fcntl(output_, F_SETFL, O_NONBLOCK);
    while (read_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      char chunk[512];
      const auto got = ::read(output_, chunk, sizeof chunk);
      if (got > 0)
        read_.append(chunk, static_cast<std::size_t>(got));
      else
        usleep(10000);
    }
    return read_.find(text) != std::string::npos;
  }

  Finished finish(int signal = 0) {
    if (signal)
      kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    fcntl(output_, F_SETFL, 0);
    char chunk[512];
    for (ssize_t got; (got = ::read(output_, chunk, sizeof chunk)) > 0;)
      read_.append(chunk, static_cast<std::size_t>(got));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_};
  }

private:
  pid_t pid_ = -1;
  int output_ = -1;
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

  const Finished run = program.finish(SIGINT);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("GET /current_state.xml?pw=***&Output4=1 -> 200"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("stopped"), std::string::npos) << run.output;
}

} // namespace
} // namespace kalvoro::test
