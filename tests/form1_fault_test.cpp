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

  void expectRefreshSurvives(int port, const char* expectedStatus, const char* expectedReason,
                             const ControlState& expectedControls) {
    setPort(port);
    const auto start = Clock::now();
    refresh();
    const auto took = Clock::now() - start;
    EXPECT_EQ(status(), expectedStatus);
    EXPECT_EQ(reason().toStdString(), expectedReason);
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
    const char* status;
    const char* reason;
  };
  const Case cases[] = {
      {"never answers", sim::Fault::Silent, "Error", "no complete answer within 1 s"},
      {"a byte at a time", sim::Fault::Trickle, "Error", "no complete answer within 1 s"},
      {"closes half-way", sim::Fault::Cut, "Error", "no complete answer: the connection ended early"},
      {"endless body", sim::Fault::Endless, "Error", "an answer over 1 MiB"},
      {"redirect", sim::Fault::Redirect, "Error", "not a success but HTTP status 302"},
      {"HTTP 503 page", sim::Fault::Status, "Error", "not a success but HTTP status 503"},
      {"random bytes", sim::Fault::Garbage, "Error", "not a status document: <DigitalInput1> is missing"},
      {"windows-1251 document", sim::Fault::Charset, "Success", ""},
      {"slow to answer", sim::Fault::Slow, "Success", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatorOptions options;
    options.fault = c.fault;
    options.faultStatus = 503;
    options.trickleDelay = std::chrono::milliseconds(200);
    options.slowDelay = std::chrono::milliseconds(200);
    sim::Simulator faulty(options);
    const auto port = faulty.start("127.0.0.1", 0);
    ASSERT_TRUE(port);

    ControlState expected = documentControls();
    // A module that answers shows its first state, as a twin of it gives it.
    if (c.fault == sim::Fault::Charset || c.fault == sim::Fault::Slow) {
      const auto names = c.fault == sim::Fault::Charset ? sim::Names::Russian : sim::Names::English;
      expected = controlsShowing(scan(fromUtf8(sim::Module(std::nullopt, names).document())).state, initialControls());
    }
    if (c.fault == sim::Fault::Charset) {
      EXPECT_EQ(expected.at(u"diName1"), ControlValue(u"\u0414\u0432\u0435\u0440\u044C"));
    }
    const long residentBefore = residentKiB();
    expectRefreshSurvives(*port, c.status, c.reason, expected);
    EXPECT_LT(residentKiB() - residentBefore, 16 * 1024) << "resident memory grew, in KiB";
    EXPECT_EQ(faulty.requests(), 1);
  }
}

// A module that speaks a legacy encoding: a pair of bytes without a character shows as one U+FFFD and the
// tags after it stand; a body that ends inside such a pair, or one labelled with the replacement
// encoding, is Error and spoils nothing.
TEST_F(FaultTest, LegacyEncodedAnswersShowWhatTheStandardDecodes) {
  const std::string document = statusDocument();
  const std::string name = "<Name>DigitalInput 1</Name>";
  const std::size_t at = document.find(name);
  ASSERT_NE(at, std::string::npos);
  const std::string before = document.substr(0, at);
  const std::string after = document.substr(at + name.size());
  struct Case {
    const char* name;
    std::string charset;
    std::string body;
    std::u16string decoded; // what the scan is to read
    const char* status;
    const char* reason;
    std::u16string shownName; // of digital input 1
  };
  const Case cases[] = {
      {"a pair without a character in a name", "euc-kr", before + "<Name>Pump\xA2\xE8</Name>" + after,
       utf16(before) + u"<Name>Pump\uFFFD</Name>" + utf16(after), "Success", "", u"Pump\uFFFD"},
      {"a body that ends inside the pair", "euc-kr", before + "<Name>Pump\xA2\xE8", utf16(before) + u"<Name>Pump\uFFFD",
       "Error", "not a status document: </DigitalInput1> is missing", u"DigitalInput 1"},
      {"the replacement encoding", "iso-2022-kr", document, u"\uFFFD", "Error",
       "not a status document: <DigitalInput1> is missing", u"DigitalInput 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&c](const httplib::Request&, httplib::Response& response) {
      response.set_content(c.body, "text/xml; charset=" + c.charset);
    });
    const ControlState expected = controlsShowing(scan(c.decoded).state, documentControls());
    EXPECT_EQ(expected.at(u"diName1"), ControlValue(c.shownName));
    expectRefreshSurvives(server.port(), c.status, c.reason, expected);
  }
}

TEST_F(FaultTest, ConnectionResetInMidBodyEndsInError) {
  ResettingServer server;
  expectRefreshSurvives(server.port(), "Error", "no complete answer: the connection ended early", documentControls());
}

// A redirect, a refusal or a server's fault is not the module's state, whatever the body holds.
TEST_F(FaultTest, AStatusDocumentWithAnotherHttpStatusThanSuccessIsNotShown) {
  std::string other = statusDocument();
  other.replace(other.find("DigitalInput 1"), 14, "Not the module");
  for (const int code : {301, 302, 401, 404, 500}) {
    SCOPED_TRACE(code);
    TestServer server([code, &other](const httplib::Request&, httplib::Response& response) {
      response.status = code;
      response.set_content(other, "text/xml");
    });
    const std::string reason =
        code == 401 ? "the module refused the password" : "not a success but HTTP status " + std::to_string(code);
    expectRefreshSurvives(server.port(), "Error", reason.c_str(), documentControls());
  }
}

TEST_F(FaultTest, EveryErrorTellsWhy) {
  struct Case {
    const char* name;
    QString address;
    int port;
    const char* reason;
  };
  const Case cases[] = {
      {"an address that is none", "127.0.0.1/", healthy.port(), "the address is not valid"},
      {"a port that is none", "127.0.0.1", 70000, "the port is not valid"},
      {"nothing listens", "127.0.0.1", closedPort(), "no connection: refused or unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control<QLineEdit>("ipTextBox")->setText(c.address);
    setPort(c.port);
    refresh();
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(reason().toStdString(), c.reason);
  }
  // The next command that succeeds has no reason to give.
  control<QLineEdit>("ipTextBox")->setText("127.0.0.1");
  setPort(healthy.port());
  refresh();
  EXPECT_EQ(status(), "Success");
  EXPECT_EQ(reason(), "");
}

TEST_F(FaultTest, SettingsThatWouldChangeTheRequestSendNothing) {
  const QString port = QString::number(healthy.port());
  struct Case {
    QString address;
    QString port;
  };
  const Case cases[] = {
      {"127.0.0.1/current_state.xml?pw=admin&Output1=1#", port},
      {"admin@127.0.0.1", port},
      {" 127.0.0.1 ", port},
      {"http://127.0.0.1", port},
      {"127.0.0.1", "70000"},
      {"127.0.0.1", "7l71"},
  };
  const std::size_t before = healthy.received().size();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.address + " port " + c.port).toStdString());
    control<QLineEdit>("ipTextBox")->setText(c.address);
    control<QLineEdit>("portTextBox")->setText(c.port);
    refresh();
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(shownControls(window), documentControls());
  }
  EXPECT_EQ(healthy.received().size(), before);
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
