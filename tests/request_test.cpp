// SPDX-License-Identifier: MIT
// The exchange with the module: the URL and header it sends, what it refuses to send, and its outcome.
#include "link/exchange.h"

#include "link/status.h"
#include "link/url.h"
#include "tests/documents.h"
#include "tests/recording_window.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

namespace kalvoro::test {
namespace {

constexpr Timeouts kShort{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};

struct Outcome {
  std::u16string text;
  RecordingWindow window;
};

Outcome request(RecordingWindow window, std::u16string_view param = {}) {
  window.userClickFlag = true;
  Outcome outcome{{}, std::move(window)};
  outcome.text = httpRequest(outcome.window, param, kShort);
  EXPECT_FALSE(outcome.window.userClickFlag) << "the scan, not the exchange, hands clicks back";
  EXPECT_EQ(outcome.window.statuses.size(), 1u);
  return outcome;
}

RecordingWindow windowFor(const TestServer& server) {
  RecordingWindow window;
  window.port = server.portText();
  return window;
}

TEST(Request, SendsTheModuleUrlAndConnectionClose) {
  TestServer server;
  struct Case {
    std::u16string_view param;
    std::string target;
  };
  const Case cases[] = {
      {u"", "/current_state.xml?pw=admin&"},
      {u"Output5=1", "/current_state.xml?pw=admin&Output5=1"},
      {u"PWM1=1023&PWM2=0", "/current_state.xml?pw=admin&PWM1=1023&PWM2=0"},
  };
  for (const Case& c : cases) {
    const auto outcome = request(windowFor(server), c.param);
    EXPECT_EQ(outcome.window.status(), kStatusSuccess);
    EXPECT_EQ(outcome.text, utf16(statusDocument()));
    ASSERT_FALSE(server.received().empty());
    EXPECT_EQ(server.received().back().target, c.target);
    EXPECT_EQ(server.received().back().connection, "close");
  }
}

TEST(Request, ComposesTheUrlByteForByteForDefaultSettings) {
  EXPECT_EQ(composeUrl(u"127.0.0.1", u"7171", u"admin", u""), "http://127.0.0.1:7171/current_state.xml?pw=admin&");
}

TEST(Request, HttpErrorStatusStillReturnsTheBody) {
  TestServer server([](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("<html>Not Found</html>", "text/html");
  });
  const auto outcome = request(windowFor(server));
  EXPECT_EQ(outcome.window.status(), kStatusSuccess);
  EXPECT_EQ(outcome.text, u"<html>Not Found</html>");
}

TEST(Request, ClosedPortGivesErrorAndTheEmptyText) {
  RecordingWindow window;
  window.port = utf16(std::to_string(closedPort()));
  const auto outcome = request(window);
  EXPECT_EQ(outcome.window.status(), kStatusError);
  EXPECT_TRUE(outcome.text.empty());
}

TEST(Request, SettingsThatWouldChangeTheUrlSendNothing) {
  TestServer server;
  const std::u16string port = server.portText();
  struct Case {
    std::u16string address;
    std::u16string port;
  };
  const Case cases[] = {
      {u"", port},
      {u" 127.0.0.1", port},
      {u"127.0.0.1 ", port},
      {u"127.0.0.1/other", port},
      {u"user@127.0.0.1", port},
      {u"http://127.0.0.1", port},
      {u"127.0.0.1:" + port, port},
      {u"127.0.0.1#", port},
      {u"127.0.0.1?x=1", port},
      {u"256.0.0.1", port},
      {u"127.0.0", port},
      {u"::1", port},
      {u"[::1", port},
      {u"[127.0.0.1]", port},
      {u"-host", port},
      {u"h\u00F6st", port},
      {u"127.0.0.1", u""},
      {u"127.0.0.1", u"0"},
      {u"127.0.0.1", u"65536"},
      {u"127.0.0.1", u" " + port},
      {u"127.0.0.1", port + u" "},
      {u"127.0.0.1", u"+" + port},
      {u"127.0.0.1", u"-1"},
      {u"127.0.0.1", u"71a"},
      {u"127.0.0.1", port + u"/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address.begin(), c.address.end()) + " port " +
                 std::string(c.port.begin(), c.port.end()));
    RecordingWindow window;
    window.address = c.address;
    window.port = c.port;
    const auto outcome = request(window);
    EXPECT_EQ(outcome.window.status(), kStatusError);
    EXPECT_TRUE(outcome.text.empty());
  }
  EXPECT_TRUE(server.received().empty());
}

TEST(Request, AcceptsHostNamesAndBracketedIPv6) {
  const std::u16string_view valid[] = {u"localhost",      u"module-7.plant.example", u"[::1]",
                                       u"[2001:db8::17]", u"[::ffff:127.0.0.1]",     u"[1:2:3:4:5:6:7:8]",
                                       u"10.0.0.255"};
  for (const auto address : valid)
    EXPECT_TRUE(composeUrl(address, u"7171", u"admin", u"")) << std::string(address.begin(), address.end());
  EXPECT_FALSE(composeUrl(u"[1:2:3:4:5:6:7:8:9]", u"7171", u"admin", u""));
  EXPECT_FALSE(composeUrl(u"[1::2::3]", u"7171", u"admin", u""));
}

TEST(Request, PasswordArrivesAsOneValueAndAddsNoCommand) {
  TestServer server;
  RecordingWindow window = windowFor(server);
  window.password = u"a&Output1=1#b%c=d e+f/\u00E9";
  const auto outcome = request(window);
  EXPECT_EQ(outcome.window.status(), kStatusSuccess);
  const auto received = server.received().at(0);
  EXPECT_EQ(received.target, "/current_state.xml?pw=a%26Output1%3D1%23b%25c%3Dd%20e%2Bf%2F%C3%A9&");
  EXPECT_EQ(received.params.count("Output1"), 0u);
  ASSERT_EQ(received.params.count("pw"), 1u);
  EXPECT_EQ(received.params.find("pw")->second, "a&Output1=1#b%c=d e+f/\xC3\xA9");
}

TEST(Request, RedirectIsNotFollowed) {
  TestServer elsewhere;
  TestServer server([&elsewhere](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/current_state.xml?pw=admin&");
  });
  request(windowFor(server));
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_TRUE(elsewhere.received().empty());
}

TEST(Request, BodyIsCappedAtOneMebibyte) {
  for (const std::size_t size : {kMaxBodyBytes, kMaxBodyBytes + 1}) {
    TestServer server([size](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(size, 'x'), "text/plain");
    });
    const auto outcome = request(windowFor(server));
    EXPECT_EQ(outcome.window.status(), size <= kMaxBodyBytes ? kStatusSuccess : kStatusError) << size;
    EXPECT_EQ(outcome.text.size(), size <= kMaxBodyBytes ? size : 0u);
  }
}

// No answer is refused for its charset label: one that names nothing known leaves it to the declaration.
TEST(Request, DecodesByTheCharsetLabel) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\xD0\x94\xD0\xB2</Name>";
  const std::u16string utf8Text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\u0414\u0432</Name>";
  const struct {
    const char* contentType;
    std::string body;
    std::u16string text;
  } cases[] = {
      {"text/xml; charset=windows-1251", "<Name>\xC4\xE2</Name>", u"<Name>\u0414\u0432</Name>"},
      {"text/xml; charset=CP1251", "<Name>\xC4\xE2</Name>", u"<Name>\u0414\u0432</Name>"},
      {"text/xml; charset=utf_8", utf8, utf8Text},
      {"text/xml; charset=utf-8,", utf8, utf8Text},
      {"text/xml; charset=none", utf8, utf8Text},
      {"text/xml; charset=\"unicode-1-1-utf-8\"", utf8, utf8Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    TestServer server(
        [&c](const httplib::Request&, httplib::Response& response) { response.set_content(c.body, c.contentType); });
    const auto outcome = request(windowFor(server));
    EXPECT_EQ(outcome.window.status(), kStatusSuccess);
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST(Request, SlowModuleEndsInErrorAtTheTimeout) {
  TestServer server([](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    response.set_content(statusDocument(), "text/xml");
  });
  RecordingWindow window = windowFor(server);
  window.userClickFlag = true;
  const auto text = httpRequest(window, {}, {std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
  EXPECT_EQ(window.status(), kStatusError);
  EXPECT_TRUE(text.empty());
}

} // namespace
} // namespace kalvoro::test
