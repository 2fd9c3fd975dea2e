// SPDX-License-Identifier: MIT
// The module simulator: its document, the commands it applies, its password and its request log.
#include "sim/simulator.h"

#include "link/exchange.h"

#include <gtest/gtest.h>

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

// What a client makes of an answer: none, or its status, type and body.
std::string seen(const Fetched& fetched) {
  if (!fetched)
    return "no complete answer";
  return "HTTP " + std::to_string(fetched->status) + " " + fetched->contentType + "\n" + fetched->body;
}

TEST(Simulator, EveryFaultAnswersOtherwiseThanTheModule) {
  // Short, so that the modes that never finish end soon: the simulator's stop cuts its waits short.
  const Timeouts timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(500)};
  SimulatorOptions options;
  // A slow answer differs in coming after the client has given up.
  options.slowDelay = std::chrono::seconds(5);
  const auto firstAnswer = [&](Fault fault) {
    options.fault = fault;
    Simulator simulator(options);
    const auto port = simulator.start("127.0.0.1", 0);
    EXPECT_TRUE(port);
    return seen(fetch("http://127.0.0.1:" + std::to_string(port.value_or(0)) + "/current_state.xml?pw=admin&Output3=1",
                      timeouts));
  };
  const std::string normal = firstAnswer(Fault::None);
  ASSERT_TRUE(normal.starts_with("HTTP 200 ")) << normal;
  for (const FaultMode& mode : Simulator::faultModes()) {
    SCOPED_TRACE(mode.name);
    EXPECT_NE(firstAnswer(mode.fault), normal);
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

// What the exchange makes of each fault: the reason the window's status line gives, or a document, whose
// faults are the scan's to tell.
TEST(Simulator, EachFaultEndsTheExchangeAsItsOwn) {
  struct Case {
    const char* name;
    Fault fault;
    std::u16string reason;
  };
  const Case cases[] = {
      {"never answers", Fault::Silent, u"no complete answer within 1 s"},
      {"a byte at a time", Fault::Trickle, u"no complete answer within 1 s"},
      {"closes half-way", Fault::Cut, u"no complete answer: the connection ended early"},
      {"endless body", Fault::Endless, u"an answer over 1 MiB"},
      {"redirect", Fault::Redirect, u"not a success but HTTP status 302"},
      {"HTTP 503 page", Fault::Status, u"not a success but HTTP status 503"},
      {"random bytes", Fault::Garbage, u""},
      {"windows-1251 document", Fault::Charset, u""},
      {"slow to answer", Fault::Slow, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatorOptions options;
    options.fault = c.fault;
    options.faultStatus = 503;
    options.trickleDelay = std::chrono::milliseconds(200);
    options.slowDelay = std::chrono::milliseconds(200);
    Simulator simulator(options);
    const auto port = simulator.start("127.0.0.1", 0);
    ASSERT_TRUE(port);
    const std::string digits = std::to_string(*port);
    const std::u16string typedPort(digits.begin(), digits.end());
    const Answer answer = request({u"127.0.0.1", typedPort, u"admin"}, {},
                                  {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)});
    const auto* failure = std::get_if<Failure>(&answer);
    EXPECT_EQ(failure ? failure->reason : u"", c.reason);
    EXPECT_EQ(simulator.requests(), 1);
  }
}

} // namespace
} // namespace kalvoro::sim
