// SPDX-License-Identifier: MIT
// Hostile and failing modules, and hostile settings: each ends in a status text, and nothing shown
// is lost or replaced by a value that the module did not send.
#include "link/decode.h"
#include "link/scan.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/platform.h"
#include "tests/test_server.h"
#include "tests/window_fixture.h"

#include <thread>

namespace kalvoro::test {
namespace {

using Clock = std::chrono::steady_clock;

// Accepts one connection, promises a long body, sends a little of it and resets the connection.
class ResettingServer {
public:
  ResettingServer()
      : thread_([this] {
          listener_.resetNextConnection("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n" +
                                        statusDocument().substr(0, 300));
        }) {}
  ~ResettingServer() {
    listener_.stop();
    thread_.join();
  }
  int port() const { return listener_.port(); }

private:
  LoopbackListener listener_;
  std::thread thread_;
};

class FaultTest : public WindowTest {
protected:
  TestServer healthy;

  // Shows the healthy module's state, so that a fault has something to spoil.
  FaultTest() {
    setPort(healthy.port());
    refresh();
    EXPECT_EQ(status(), "Success");
  }

  // Success where no failure is expected, Error with the failure's reason otherwise.
  void expectRefreshSurvives(int port, const std::optional<Failure>& expectedFailure,
                             const ControlState& expectedControls) {
    setPort(port);
    const auto start = Clock::now();
    refresh();
    const auto took = Clock::now() - start;
    EXPECT_EQ(status(), expectedFailure ? "Error" : "Success");
    EXPECT_EQ(reason(), expectedFailure ? reasonOf(*expectedFailure) : QString());
    EXPECT_EQ(shownControls(window), expectedControls);
    EXPECT_LT(took, kTestTimeouts.exchange + std::chrono::milliseconds(1500));
    EXPECT_TRUE(window.userClick());

    setPort(healthy.port());
    refresh();
    EXPECT_EQ(status(), "Success");
    EXPECT_EQ(shownControls(window), documentControls());
  }
};

TEST_F(FaultTest, EveryFaultOfTheModuleEndsInAStatusAndSpoilsNothing) {
  struct Case {
    const char* name;
    sim::Fault fault;
    std::optional<Failure> failure;
  };
  // What the exchange makes of each fault is the simulator's test; here the window's part in it: the limits
  // it gives the exchange, a document the scan refuses, and one in another encoding, decoded.
  const Case cases[] = {
      {"never answers", sim::Fault::Silent,
       Failure{.kind = FailureKind::NoAnswerWithin, .limit = kTestTimeouts.exchange}},
      {"random bytes", sim::Fault::Garbage, Failure{.kind = FailureKind::ChannelMissing, .channel = u"DigitalInput1"}},
      {"windows-1251 document", sim::Fault::Charset, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatorOptions options;
    options.fault = c.fault;
    sim::Simulator faulty(options);
    const auto port = faulty.start("127.0.0.1", 0);
    ASSERT_TRUE(port);

    ControlState expected = documentControls();
    // A module that answers shows its first state, as a twin of it gives it.
    if (c.fault == sim::Fault::Charset) {
      expected = controlsShowing(scan(fromUtf8(sim::Module(std::nullopt, sim::Names::Russian).document())).state,
                                 initialControls());
      EXPECT_EQ(expected.at(u"diName1"), ControlValue(u"\u0414\u0432\u0435\u0440\u044C"));
    }
    const long residentBefore = residentKiB();
    expectRefreshSurvives(*port, c.failure, expected);
    EXPECT_LT(residentKiB() - residentBefore, 16 * 1024) << "resident memory grew, in KiB";
    EXPECT_EQ(faulty.requests(), 1);
  }
}

TEST_F(FaultTest, ConnectionResetInMidBodyEndsInError) {
  ResettingServer server;
  expectRefreshSurvives(server.port(), Failure{.kind = FailureKind::AnswerCut}, documentControls());
}

// An answer with another HTTP status than a success is not the module's state, whatever the body holds.
TEST_F(FaultTest, AStatusDocumentWithAnotherHttpStatusThanSuccessIsNotShown) {
  std::string other = statusDocument();
  other.replace(other.find("DigitalInput 1"), 14, "Not the module");
  TestServer server([&other](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content(other, "text/xml");
  });
  expectRefreshSurvives(server.port(), Failure{.kind = FailureKind::HttpStatus, .httpStatus = 404}, documentControls());
}

// The settings go to the link as typed; what it refuses sends nothing, and the status line tells why.
TEST_F(FaultTest, EveryErrorTellsWhyAndSettingsRefusedSendNothing) {
  struct Case {
    const char* name;
    QString address;
    int port;
    Failure failure;
  };
  const Case cases[] = {
      {"an address that would change the request", "127.0.0.1/current_state.xml?pw=admin&Output1=1#", healthy.port(),
       Failure{.kind = FailureKind::InvalidAddress}},
      {"a port that is none", "127.0.0.1", 70000, Failure{.kind = FailureKind::InvalidPort}},
      {"nothing listens", "127.0.0.1", closedPort(), Failure{.kind = FailureKind::Refused}},
  };
  const std::size_t before = healthy.received().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control<QLineEdit>("ipTextBox")->setText(c.address);
    setPort(c.port);
    refresh();
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(reason(), reasonOf(c.failure));
    EXPECT_EQ(shownControls(window), documentControls());
  }
  EXPECT_EQ(healthy.received().size(), before);
  // The next command that succeeds has no reason to give.
  control<QLineEdit>("ipTextBox")->setText("127.0.0.1");
  setPort(healthy.port());
  refresh();
  EXPECT_EQ(status(), "Success");
  EXPECT_EQ(reason(), "");
}

TEST_F(FaultTest, PasswordWithQuerySignsArrivesIntactAndSwitchesNothing) {
  const std::string password = "a&Output1=1#%41=";
  sim::SimulatorOptions options;
  options.password = password;
  sim::Simulator module(options);
  const auto port = module.start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  control<QLineEdit>("passwordTextBox")->setText(QString::fromStdString(password));
  setPort(*port);
  refresh();
  EXPECT_EQ(status(), "Success");
  EXPECT_FALSE(control<QCheckBox>("doValue1")->isChecked());
  EXPECT_FALSE(module.output(1));
}

} // namespace
} // namespace kalvoro::test
