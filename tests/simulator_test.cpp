// SPDX-License-Identifier: MIT
// The module simulator: its document, the commands it applies, its password and its request log.
#include "sim/simulator.h"

#include "link/decode.h"
#include "link/exchange.h"
#include "link/scan.h"
#include "tests/documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvoro::sim {
namespace {

std::string fieldOf(const std::string& document, const std::string& channel, const std::string& field) {
  const auto at = document.find("<" + field + ">", document.find("<" + channel + ">"));
  const auto start = at + field.size() + 2;
  return document.substr(start, document.find("</", start) - start);
}

TEST(SimulatedModule, AppliesKnownCommandsAndIgnoresTheRest) {
  struct Case {
    std::string key;
    std::string value;
    std::string channel;
    std::string expected;
  };
  const Case cases[] = {
      {"Output5", "1", "Output5", "1"},  {"Output16", "1", "Output16", "1"}, {"Output5", "2", "Output5", "0"},
      {"Output05", "1", "Output5", "0"}, {"Output17", "1", "Output16", "0"}, {"PWM1", "1023", "PWM1", "1023"},
      {"PWM2", "0", "PWM2", "0"},        {"PWM1", "1024", "PWM1", "512"},    {"PWM1", "-1", "PWM1", "512"},
      {"PWM1", "12a", "PWM1", "512"},    {"Nonsense", "1", "Output1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    Module module;
    module.apply(c.key, c.value);
    EXPECT_EQ(fieldOf(module.document(), c.channel, "Value"), c.expected);
  }
}

TEST(SimulatedModule, LockedOutputAlwaysReportsZero) {
  Module module(7);
  module.apply("Output7", "1");
  module.apply("Output8", "1");
  const std::string document = module.document();
  EXPECT_EQ(fieldOf(document, "Output7", "Value"), "0");
  EXPECT_EQ(fieldOf(document, "Output8", "Value"), "1");
}

TEST(SimulatedModule, InputsMoveOnDeterministicallyFromOneAnswerToTheNext) {
  Module first;
  Module second;
  const std::string a = first.document();
  const std::string b = first.document();
  EXPECT_NE(a, b);
  EXPECT_EQ(second.document(), a);
  EXPECT_EQ(second.document(), b);
}

TEST(SimulatedModule, SteadyInputsKeepTheirFirstValues) {
  Module steady(std::nullopt, Names::English, Inputs::Steady);
  const std::string first = steady.document();
  EXPECT_EQ(steady.document(), first);
  EXPECT_EQ(Module().document(), first);
}

TEST(SimulatedModule, LogMasksEveryPassword) {
  EXPECT_EQ(maskedTarget("/current_state.xml?pw=secret&Output1=1"), "/current_state.xml?pw=***&Output1=1");
  EXPECT_EQ(maskedTarget("/current_state.xml?pw=a%26b&"), "/current_state.xml?pw=***&");
  EXPECT_EQ(maskedTarget("/current_state.xml?Output1=1&pw=x&pw=y"), "/current_state.xml?Output1=1&pw=***&pw=***");
  EXPECT_EQ(maskedTarget("/current_state.xml"), "/current_state.xml");
}

TEST(Simulator, ChecksThePasswordAndLogsNoneOfIt) {
  SimulatorOptions options;
  options.password = "s3cret&x";
  Simulator simulator(options);
  std::vector<std::string> log;
  std::mutex logMutex;
  simulator.setLog([&](const std::string& line) {
    const std::lock_guard lock(logMutex);
    log.push_back(line);
  });
  const auto port = simulator.start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(*port) + "/current_state.xml?pw=";

  const auto wrong = fetch(base + "admin&Output1=1");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  const auto right = fetch(base + "s3cret%26x&Output2=1");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200);
  EXPECT_EQ(fieldOf(right->body, "Output1", "Value"), "0");
  EXPECT_EQ(fieldOf(right->body, "Output2", "Value"), "1");
  EXPECT_EQ(simulator.requests(), 2);
  simulator.stop();

  ASSERT_EQ(log.size(), 2u);
  for (const auto& line : log) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_NE(line.find("pw=***"), std::string::npos) << line;
  }
}

// What the client makes of a Refresh: the state the scan read, or why there is none.
using Outcome = std::variant<ModuleState, Failure>;

Outcome outcomeOf(const Answer& answer) {
  if (const auto* failure = std::get_if<Failure>(&answer))
    return *failure;
  const Scanned scanned = scan(std::get<std::u16string>(answer));
  if (scanned.failure)
    return *scanned.failure;
  return scanned.state;
}

// The state the client reads of a module with these names, its output 3 switched on or not.
Outcome reportedState(Names names, bool output3On) {
  Module module(std::nullopt, names, Inputs::Steady);
  if (output3On)
    module.apply("Output3", "1");
  return outcomeOf(fromUtf8(module.document()));
}

// Each way of misbehaving ends in its own outcome, through the client's link and scan; every mode has a
// row. A trickle without pauses and a slow answer that comes soon arrive whole and show what they carry
// (a trickle carries out no command); a trickle with pauses runs into the exchange's limit.
TEST(Simulator, EveryFaultEndsInItsOwnOutcomeForTheClient) {
  using std::chrono::milliseconds;
  // For the modes that do not answer in time; the others answer long before theirs.
  constexpr milliseconds kWaitedFor{300};
  constexpr milliseconds kAnsweredWithin{20000};
  constexpr milliseconds kNoPause{0};
  constexpr int kFaultStatus = 503;
  struct Case {
    Fault fault;
    milliseconds trickleDelay;
    milliseconds exchangeLimit;
    Outcome outcome;
  };
  const Case cases[] = {
      {Fault::None, kNoPause, kAnsweredWithin, reportedState(Names::English, true)},
      {Fault::Silent, kNoPause, kWaitedFor, Failure{.kind = FailureKind::NoAnswerWithin, .limit = kWaitedFor}},
      {Fault::Trickle, kNoPause, kAnsweredWithin, reportedState(Names::English, false)},
      {Fault::Trickle, milliseconds(200), kWaitedFor,
       Failure{.kind = FailureKind::NoAnswerWithin, .limit = kWaitedFor}},
      {Fault::Cut, kNoPause, kAnsweredWithin, Failure{.kind = FailureKind::AnswerCut}},
      {Fault::Endless, kNoPause, kAnsweredWithin, Failure{.kind = FailureKind::TooLarge}},
      {Fault::Redirect, kNoPause, kAnsweredWithin, Failure{.kind = FailureKind::HttpStatus, .httpStatus = 302}},
      {Fault::Status, kNoPause, kAnsweredWithin, Failure{.kind = FailureKind::HttpStatus, .httpStatus = kFaultStatus}},
      {Fault::Charset, kNoPause, kAnsweredWithin, reportedState(Names::Russian, true)},
      {Fault::Garbage, kNoPause, kAnsweredWithin,
       Failure{.kind = FailureKind::ChannelMissing, .channel = u"DigitalInput1"}},
      {Fault::Slow, kNoPause, kAnsweredWithin, reportedState(Names::English, true)},
  };
  const auto& modes = Simulator::faultModes();
  for (const FaultMode& mode : modes)
    EXPECT_TRUE(
        std::any_of(std::begin(cases), std::end(cases), [&mode](const Case& c) { return c.fault == mode.fault; }))
        << "no outcome for " << mode.name;
  for (const Case& c : cases) {
    const auto mode =
        std::find_if(std::begin(modes), std::end(modes), [&c](const FaultMode& m) { return m.fault == c.fault; });
    SCOPED_TRACE(std::string(mode == std::end(modes) ? "none" : mode->name) + ", pauses of " +
                 std::to_string(c.trickleDelay.count()) + " ms");
    SimulatorOptions options;
    options.inputs = Inputs::Steady;
    options.fault = c.fault;
    options.faultStatus = kFaultStatus;
    options.trickleDelay = c.trickleDelay;
    options.slowDelay = milliseconds(10);
    Simulator simulator(options);
    const auto port = simulator.start("127.0.0.1", 0);
    ASSERT_TRUE(port);
    const std::u16string portText = fromUtf8(std::to_string(*port));
    const Answer answer =
        request({u"127.0.0.1", portText, u"admin"}, u"Output3=1", {milliseconds(5000), c.exchangeLimit});
    EXPECT_EQ(outcomeOf(answer), c.outcome);
    EXPECT_EQ(simulator.requests(), 1);
  }
}

// A second simulator started on a port in use would answer some of the first one's requests.
TEST(Simulator, KeepsItsPortToItselfAndHasItBackAtOnceAfterAStop) {
  Simulator first;
  const auto port = first.start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  Simulator second;
  EXPECT_FALSE(second.start("127.0.0.1", *port));

  // An answered request leaves its connection waiting out its close on the simulator's side.
  ASSERT_TRUE(fetch("http://127.0.0.1:" + std::to_string(*port) + "/current_state.xml?pw=admin&"));
  first.stop();
  Simulator restarted;
  EXPECT_EQ(restarted.start("127.0.0.1", *port), port);
}

} // namespace
} // namespace kalvoro::sim
