// SPDX-License-Identifier: MIT
// The kalvoro-sim program itself: its options, its request log and how it stops.
#include "link/exchange.h"
#include "sim/simulator.h"
#include "tests/platform.h"
#include "tests/simulator_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

  /// Reads the output until `read` makes something of one of its whole lines, or for at most five seconds;
  /// what it made of the first.
  template <typename Read> auto waitForLine(Read read) -> decltype(read(std::string_view{})) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t lineStart = 0;
    while (true) {
      for (std::size_t end = read_.find('\n', lineStart); end != std::string::npos; end = read_.find('\n', lineStart)) {
        if (auto made = read(std::string_view(read_).substr(lineStart, end - lineStart)))
          return made;
        lineStart = end + 1;
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return {};
      if (!child_.readAvailable(read_))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

// The output's lines, without the carriage returns that Windows writes.
std::vector<std::string> linesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    lines.push_back(output.substr(start, end - start));
    if (lines.back().ends_with('\r'))
      lines.back().pop_back();
    start = end + 1;
  }
  return lines;
}

TEST(SimulatorProgram, RefusesBadOptionsSayingWhatIsWrong) {
  std::string faultNames;
  for (const auto& mode : sim::Simulator::faultModes())
    faultNames += (faultNames.empty() ? "" : ", ") + std::string(mode.name);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--port", "0"}, "--port takes a whole number from 1 to 65535, not '0'"},
      {{"--port", "65536"}, "--port takes a whole number from 1 to 65535, not '65536'"},
      {{"--port", "71a"}, "--port takes a whole number from 1 to 65535, not '71a'"},
      {{"--port", " 7171"}, "--port takes a whole number from 1 to 65535, not ' 7171'"},
      {{"--lock-output", "17"}, "--lock-output takes a whole number from 1 to 16, not '17'"},
      {{"--fault", "nope"}, "--fault takes one of " + faultNames + ", not 'nope'"},
      {{"--fault", "status", "--status", "99"}, "--status takes a whole number from 100 to 599, not '99'"},
      {{"--status", "404"}, "--status applies only to --fault status"},
      {{"--status", "404", "--fault", "slow"}, "--status applies only to --fault status"},
      {{"--what", "x"}, "unknown option '--what'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--port"}, "--port needs a value"},
      {{"--address", "--port", "7171"}, "--address needs a value"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Finished run = Program(c.arguments).finish();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(linesOf(run.output),
              (std::vector<std::string>{"kalvoro-sim: " + c.message, "Try 'kalvoro-sim --help'."}));
  }
}

TEST(SimulatorProgram, HelpListsEveryFaultModeWithItsLine) {
  const Finished help = Program({"--help"}).finish();
  EXPECT_EQ(help.exitCode, 0);
  // A mode's line stands under --fault, indented past the options' column: its name, then its help.
  std::vector<std::pair<std::string, std::string>> listed;
  for (const std::string& line : linesOf(help.output)) {
    if (!line.starts_with(std::string(24, ' ')))
      continue;
    const std::size_t name = line.find_first_not_of(' ');
    const std::size_t nameEnd = line.find(' ', name);
    listed.emplace_back(line.substr(name, nameEnd - name), line.substr(line.find_first_not_of(' ', nameEnd)));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& mode : sim::Simulator::faultModes())
    expected.emplace_back(mode.name, mode.help);
  EXPECT_EQ(listed, expected) << help.output;
}

TEST(SimulatorProgram, TakesTheStatusOfItsFaultInEitherOrder) {
  const std::string port = std::to_string(closedPort());
  Program program({"--status", "404", "--port", port, "--fault", "status"});
  ASSERT_EQ(program.waitForLine(servedUrl), "http://127.0.0.1:" + port + "/current_state.xml");
  const auto answer = fetch("http://127.0.0.1:" + port + "/current_state.xml?pw=admin&");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  program.interrupt();
  EXPECT_EQ(program.finish().exitCode, 0);
}

TEST(SimulatorProgram, ServesLogsWithoutThePasswordAndStopsOnCtrlC) {
  const std::string port = std::to_string(closedPort());
  Program program({"--port", port, "--password", "s3cret"});
  ASSERT_EQ(program.waitForLine(servedUrl), "http://127.0.0.1:" + port + "/current_state.xml");
  const auto answer = fetch("http://127.0.0.1:" + port + "/current_state.xml?pw=s3cret&Output4=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  ASSERT_EQ(program.waitForLine(loggedRequest), (LoggedRequest{"GET", "/current_state.xml?pw=***&Output4=1", 200}));

  program.interrupt();
  const Finished run = program.finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("GET /current_state.xml?pw=***&Output4=1 -> 200"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("stopped"), std::string::npos) << run.output;
}

TEST(SimulatorLog, ReadsItsLinesAndNoOther) {
  struct Case {
    const char* line;
    std::optional<LoggedRequest> request;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"GET /current_state.xml?pw=***&Output4=1 -> 200",
       LoggedRequest{"GET", "/current_state.xml?pw=***&Output4=1", 200},
       {}},
      {"GET /current_state.xml?pw=***& -> 404\r\n", LoggedRequest{"GET", "/current_state.xml?pw=***&", 404}, {}},
      {"kalvoro-sim: serving http://127.0.0.1:7171/current_state.xml (Ctrl+C stops)",
       {},
       "http://127.0.0.1:7171/current_state.xml"},
      {"kalvoro-sim: serving http://[::1]:7171/current_state.xml (Ctrl+C stops)\r\n",
       {},
       "http://[::1]:7171/current_state.xml"},
      {"GET /current_state.xml -> 20", {}, {}},
      {"GET  -> 200", {}, {}},
      {"kalvoro-sim: cannot listen on 127.0.0.1 port 7171", {}, {}},
      {"kalvoro-sim: stopped", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(loggedRequest(c.line), c.request);
    EXPECT_EQ(servedUrl(c.line), c.url);
  }
}

} // namespace
} // namespace kalvoro::test
