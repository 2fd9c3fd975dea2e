// SPDX-License-Identifier: MIT
// The exchange with the module: the URL and header it sends, what it refuses to send, and its outcome.
#include "link/exchange.h"

#include "link/status.h"
#include "link/url.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/recording_window.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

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

TEST(Request, TypedAddressIsSentToThatHostOrNotAtAll) {
  // One port at three loopback addresses: where a request arrives tells which host libcurl
  // contacted. 127.0.0.8 is what 127.0.0.010 means to a reader of octal.
  TestServer server;
  const std::u16string port = server.portText();
  sim::Simulator lookAlike;
  sim::Simulator ipv6;
  struct Listener {
    std::string address;
    std::function<std::size_t()> requests;
  };
  std::vector<Listener> listeners = {{"127.0.0.1", [&server] { return server.received().size(); }}};
  // All of 127.0.0.0/8 is loopback, but a host may run without IPv6: then the rows of ::1 are left out.
  ASSERT_TRUE(lookAlike.start("127.0.0.8", server.port()));
  listeners.push_back({"127.0.0.8", [&lookAlike] { return static_cast<std::size_t>(lookAlike.requests()); }});
  if (ipv6.start("::1", server.port()))
    listeners.push_back({"::1", [&ipv6] { return static_cast<std::size_t>(ipv6.requests()); }});
  else
    std::cout << "no IPv6 loopback here: the rows sent to ::1 are left out\n";

  enum class Outcome {
    Refused,
    Arrives,
    Composed, // valid, but only a name server or another machine could answer it: not sent
  };
  struct Case {
    std::u16string address;
    std::u16string port;
    Outcome outcome;
    std::string arrivesAt = {};
  };
  const Case cases[] = {
      {u"127.0.0.1", port, Outcome::Arrives, "127.0.0.1"},
      {u"127.0.0.8", port, Outcome::Arrives, "127.0.0.8"},
      {u"[::1]", port, Outcome::Arrives, "::1"},
      {u"[0:0:0:0:0:0:0:1]", port, Outcome::Arrives, "::1"},
      {u"[::0:1]", port, Outcome::Arrives, "::1"},
      {u"[::1%25lo]", port, Outcome::Arrives, "::1"},
      {u"[::1%251]", port, Outcome::Arrives, "::1"},
      // Numbers in another notation, each of which a resolver reads as an address of its own.
      {u"127.0.0.010", port, Outcome::Refused},
      {u"127.0.0.08", port, Outcome::Refused},
      {u"0177.0.0.1", port, Outcome::Refused},
      {u"0x7f.0.0.1", port, Outcome::Refused},
      {u"127.0.0.0x8", port, Outcome::Refused},
      {u"0x7f000001", port, Outcome::Refused},
      {u"2130706433", port, Outcome::Refused},
      {u"127.1", port, Outcome::Refused},
      {u"127.0.0.1.", port, Outcome::Refused},
      {u"127.0.0.1.1", port, Outcome::Refused},
      {u"256.0.0.1", port, Outcome::Refused},
      {u"127.0.0", port, Outcome::Refused},
      {u"module.0x1f", port, Outcome::Refused},
      {u"module.0x", port, Outcome::Refused},
      {u"module.123", port, Outcome::Refused},
      // A zone id goes after "%25"; a bare "%" would start an escape.
      {u"[::1%lo]", port, Outcome::Refused},
      {u"[::1%25]", port, Outcome::Refused},
      {u"[::1%25l%6F]", port, Outcome::Refused},
      {u"[::1%25lo%5D]", port, Outcome::Refused},
      {u"[1:2:3:4:5:6:7:8:9]", port, Outcome::Refused},
      {u"[1::2::3]", port, Outcome::Refused},
      {u"[::01.2.3.4]", port, Outcome::Refused},
      // Anything that would change the URL around the address.
      {u"", port, Outcome::Refused},
      {u" 127.0.0.1", port, Outcome::Refused},
      {u"127.0.0.1 ", port, Outcome::Refused},
      {u"127.0.0.1/other", port, Outcome::Refused},
      {u"user@127.0.0.1", port, Outcome::Refused},
      {u"http://127.0.0.1", port, Outcome::Refused},
      {u"127.0.0.1:" + port, port, Outcome::Refused},
      {u"127.0.0.1#", port, Outcome::Refused},
      {u"127.0.0.1?x=1", port, Outcome::Refused},
      {u"::1", port, Outcome::Refused},
      {u"[::1", port, Outcome::Refused},
      {u"[127.0.0.1]", port, Outcome::Refused},
      {u"-host", port, Outcome::Refused},
      {u"h\u00F6st", port, Outcome::Refused},
      {u"module.example..", port, Outcome::Refused},
      {u"127.0.0.1", u"", Outcome::Refused},
      {u"127.0.0.1", u"0", Outcome::Refused},
      {u"127.0.0.1", u"65536", Outcome::Refused},
      {u"127.0.0.1", u" " + port, Outcome::Refused},
      {u"127.0.0.1", port + u" ", Outcome::Refused},
      {u"127.0.0.1", u"+" + port, Outcome::Refused},
      {u"127.0.0.1", u"-1", Outcome::Refused},
      {u"127.0.0.1", u"71a", Outcome::Refused},
      {u"127.0.0.1", port + u"/x", Outcome::Refused},
      // Names whose last label is no number, the absolute form, and addresses off this machine.
      {u"localhost", port, Outcome::Composed},
      {u"module-7.local", port, Outcome::Composed},
      {u"7eleven.example", port, Outcome::Composed},
      {u"123.example", port, Outcome::Composed},
      {u"module.0xg", port, Outcome::Composed},
      {u"module.example.", port, Outcome::Composed},
      {u"192.0.2.7", port, Outcome::Composed},
      {u"10.0.0.255", port, Outcome::Composed},
      {u"0.0.0.0", port, Outcome::Composed},
      {u"[2001:db8::17]", port, Outcome::Composed},
      {u"[2001:DB8:0:0::17]", port, Outcome::Composed},
      {u"[::ffff:192.0.2.7]", port, Outcome::Composed},
      {u"[1:2:3:4:5:6:7:8]", port, Outcome::Composed},
      {u"[fe80::1%25eth0]", port, Outcome::Composed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.address) + " port " + toUtf8(c.port));
    if (c.outcome == Outcome::Composed) {
      EXPECT_EQ(composeUrl(c.address, c.port, u"admin", u""),
                "http://" + toUtf8(c.address) + ":" + toUtf8(c.port) + "/current_state.xml?pw=admin&");
      continue;
    }
    const bool listening = std::any_of(listeners.begin(), listeners.end(),
                                       [&c](const Listener& listener) { return listener.address == c.arrivesAt; });
    if (c.outcome == Outcome::Arrives && !listening)
      continue;
    std::vector<std::size_t> before;
    for (const Listener& listener : listeners)
      before.push_back(listener.requests());
    RecordingWindow window;
    window.address = c.address;
    window.port = c.port;
    const auto outcome = request(window);
    std::vector<std::string> reached;
    for (std::size_t i = 0; i < listeners.size(); ++i)
      if (listeners[i].requests() != before[i])
        reached.push_back(listeners[i].address);
    if (c.outcome == Outcome::Arrives) {
      EXPECT_EQ(outcome.window.status(), kStatusSuccess);
      EXPECT_EQ(reached, std::vector<std::string>{c.arrivesAt});
    } else {
      EXPECT_EQ(outcome.window.status(), kStatusError);
      EXPECT_TRUE(outcome.text.empty());
      EXPECT_EQ(reached, std::vector<std::string>{});
      EXPECT_FALSE(composeUrl(c.address, c.port, u"admin", u""));
    }
  }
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
