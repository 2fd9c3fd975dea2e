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
#include <memory>
#include <ostream>
#include <vector>

namespace kalvoro::test {
namespace {

// The limits for the requests made through request(). The slow-module test calls httpRequest
// itself because it needs shorter ones.
constexpr Timeouts kShort{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};

// What one exchange leaves behind: the text it returned and the window that recorded its status,
// reasons and click flag.
struct Outcome {
  std::u16string text;
  RecordingWindow window;
};

// Runs one exchange on a window of its own and checks what holds for success and failure alike.
// The flag is raised first, so finding it lowered afterwards shows that the exchange did it, and
// exactly one status may have been written. Callers check which status it was.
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

// The parameter text goes behind the "&" that follows the password, unchanged. With no parameter
// that "&" still ends the target.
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
  // One server takes all the requests in turn, so back() is the request of the current case.
  for (const Case& c : cases) {
    const auto outcome = request(windowFor(server), c.param);
    EXPECT_EQ(outcome.window.status(), kStatusSuccess);
    EXPECT_EQ(outcome.text, utf16(statusDocument()));
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing
    // arrived.
    ASSERT_FALSE(server.received().empty());
    EXPECT_EQ(server.received().back().target, c.target);
    EXPECT_EQ(server.received().back().connection, "close");
  }
}

TEST(Request, ComposesTheUrlByteForByteForDefaultSettings) {
  EXPECT_EQ(composeUrl(u"127.0.0.1", u"7171", u"admin", u""), "http://127.0.0.1:7171/current_state.xml?pw=admin&");
}

// The codes lie inside and on both sides of the range 200 to 299. The server sends the document
// with the failing codes too, so an empty text there means that the body was dropped, not that
// none was offered.
TEST(Request, OnlyASuccessStatusGivesTheBody) {
  for (const int code : {200, 203, 299, 204, 301, 304, 401, 404, 500}) {
    SCOPED_TRACE(code);
    TestServer server([code](const httplib::Request&, httplib::Response& response) {
      response.status = code;
      response.set_content(statusDocument(), "text/xml");
    });
    const auto outcome = request(windowFor(server));
    const bool success = code >= 200 && code <= 299;
    EXPECT_EQ(outcome.window.status(), success ? kStatusSuccess : kStatusError);
    // A 204 carries no body.
    EXPECT_EQ(outcome.text, success && code != 204 ? utf16(statusDocument()) : u"");
    // The reason must carry the code itself: a 404 gives "not a success but HTTP status 404".
    // Comparing the whole vector also proves that no second reason was written.
    if (!success) {
      EXPECT_EQ(outcome.window.reasons,
                std::vector<std::u16string>{u"not a success but HTTP status " + utf16(std::to_string(code))});
    }
  }
}

// Nothing answers at this port, so the failure comes from the connection and not from a refused
// address or an HTTP status.
TEST(Request, ClosedPortGivesErrorAndTheEmptyText) {
  RecordingWindow window;
  window.port = utf16(std::to_string(closedPort()));
  const auto outcome = request(window);
  EXPECT_EQ(outcome.window.status(), kStatusError);
  EXPECT_TRUE(outcome.text.empty());
}

// Where a typed address goes: to the loopback host it names, nowhere at all, or (for a valid address
// only a name server or another machine could answer) into a URL that is composed but not sent here.
enum class Reach { Arrives, Refused, ComposedOnly };

// The rows are written before the server has a port; this stands for it.
constexpr std::u16string_view kServerPort = u"<port>";

// One typed address with its port and the outcome expected for it. The field arrivesAt is filled
// for Arrives rows and stays empty for the others. A row that names no port gets the marker, which
// withPort() replaces when the test runs.
struct AddressRow {
  std::u16string address;
  Reach reach;
  std::string arrivesAt = {};
  std::u16string port = std::u16string(kServerPort);
};

// GoogleTest finds this function by argument-dependent lookup and uses it to describe a row. It
// shows the row as written, with the port marker still in place.
void PrintTo(const AddressRow& row, std::ostream* out) { *out << toUtf8(row.address) << " port " << toUtf8(row.port); }

AddressRow arrives(std::u16string address, std::string at) {
  return {std::move(address), Reach::Arrives, std::move(at)};
}
AddressRow refused(std::u16string address) { return {std::move(address), Reach::Refused}; }
// The address is a good one here, so the port alone can be the cause of the refusal.
AddressRow refusedPort(std::u16string port) { return {u"127.0.0.1", Reach::Refused, {}, std::move(port)}; }
// For rows where address and port must be wrong together, such as an address that brings a port of
// its own beside a valid one in the port box.
AddressRow refusedWithPort(std::u16string address, std::u16string port) {
  return {std::move(address), Reach::Refused, {}, std::move(port)};
}
AddressRow composedOnly(std::u16string address) { return {std::move(address), Reach::ComposedOnly}; }

// One port at three loopback addresses: where a request arrives tells which host libcurl contacted.
// 127.0.0.8 is what 127.0.0.010 means to a reader of octal.
class Listeners {
public:
  // The first server's port is reused at the other two addresses, so a request that went to the
  // wrong host still finds a listener and is counted there. With different ports it would only
  // fail to connect, and the test could not tell where it went. The callbacks capture this, so the
  // object must stay where it was built; the fixture holds it by pointer.
  Listeners() {
    listeners_.push_back({"127.0.0.1", [this] { return server_.received().size(); }});
    // All of 127.0.0.0/8 is loopback, but a host may run without IPv6: then the rows of ::1 are skipped.
    EXPECT_TRUE(lookAlike_.start("127.0.0.8", server_.port()));
    listeners_.push_back({"127.0.0.8", [this] { return static_cast<std::size_t>(lookAlike_.requests()); }});
    if (ipv6_.start("::1", server_.port()))
      listeners_.push_back({"::1", [this] { return static_cast<std::size_t>(ipv6_.requests()); }});
  }

  std::u16string port() const { return server_.portText(); }
  bool listensAt(const std::string& address) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&address](const Listener& listener) { return listener.address == address; });
  }
  // A snapshot in the order of listeners_. That list is filled in the constructor and not changed
  // later, so reachedSince() can match old and new counts by index.
  std::vector<std::size_t> counts() const {
    std::vector<std::size_t> counts;
    for (const Listener& listener : listeners_)
      counts.push_back(listener.requests());
    return counts;
  }
  /// The addresses that have received a request since counts() gave before.
  std::vector<std::string> reachedSince(const std::vector<std::size_t>& before) const {
    std::vector<std::string> reached;
    // The counts grow over the whole life of the servers, so a difference from the snapshot, not a
    // count above zero, marks a new request.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i].requests() != before[i])
        reached.push_back(listeners_[i].address);
    return reached;
  }

private:
  // The two kinds of server count their requests in different ways; the callback gives both one
  // form.
  struct Listener {
    std::string address;
    std::function<std::size_t()> requests;
  };
  // The servers are declared before listeners_, so they are destroyed after the callbacks that
  // read them. server_ also has to exist before the constructor body asks for its port.
  TestServer server_;
  sim::Simulator lookAlike_;
  sim::Simulator ipv6_;
  std::vector<Listener> listeners_;
};

// The rows of one instantiation share one set of listeners, because starting three servers for
// each row would be wasteful. Every row therefore has to compare counts from before and after its
// own request.
class TypedAddress : public testing::TestWithParam<AddressRow> {
protected:
  // GoogleTest treats each INSTANTIATE_TEST_SUITE_P below as a suite of its own, so the listeners
  // are made anew, possibly with another port, for each of them.
  static void SetUpTestSuite() { listeners = std::make_unique<Listeners>(); }
  static void TearDownTestSuite() { listeners.reset(); }

  static std::u16string withPort(std::u16string text) {
    if (const auto at = text.find(kServerPort); at != std::u16string::npos)
      text.replace(at, kServerPort.size(), listeners->port());
    return text;
  }

  static inline std::unique_ptr<Listeners> listeners;
};

// Each row takes one of three paths. A composed-only row checks the URL and ends. An arriving row
// must succeed at exactly the host it names. A refused row must end in Error without any listener
// having seen a request.
TEST_P(TypedAddress, IsSentToThatHostOrNotAtAll) {
  const std::u16string address = withPort(GetParam().address);
  const std::u16string port = withPort(GetParam().port);
  // This path returns before any request, so that no name is looked up and no other machine is
  // contacted.
  if (GetParam().reach == Reach::ComposedOnly) {
    EXPECT_EQ(composeUrl(address, port, u"admin", u""),
              "http://" + toUtf8(address) + ":" + toUtf8(port) + "/current_state.xml?pw=admin&");
    return;
  }
  if (GetParam().arrivesAt == "::1" && !listeners->listensAt("::1"))
    GTEST_SKIP() << "no IPv6 loopback on this host";
  // Must be taken before the request: earlier rows have already raised the counts of the shared
  // listeners.
  const auto before = listeners->counts();
  RecordingWindow window;
  window.address = address;
  window.port = port;
  const auto outcome = request(window);
  if (GetParam().reach == Reach::Arrives) {
    EXPECT_EQ(outcome.window.status(), kStatusSuccess);
    // The whole list is compared, so a request that reached a second host as well would fail the
    // test.
    EXPECT_EQ(listeners->reachedSince(before), std::vector<std::string>{GetParam().arrivesAt});
  } else {
    EXPECT_EQ(outcome.window.status(), kStatusError);
    EXPECT_TRUE(outcome.text.empty());
    // An Error alone could also come from a connection that was tried and failed. The unchanged
    // counts and the missing URL together show that the address itself was turned down.
    EXPECT_EQ(listeners->reachedSince(before), std::vector<std::string>{});
    EXPECT_FALSE(composeUrl(address, port, u"admin", u""));
  }
}

// Different spellings of ::1 must reach the same listener. In "[::1%251]" the "%25" is the escaped
// percent sign and the "1" after it is the zone, here an interface number instead of a name.
INSTANTIATE_TEST_SUITE_P(Loopback, TypedAddress,
                         testing::Values(arrives(u"127.0.0.1", "127.0.0.1"), arrives(u"127.0.0.8", "127.0.0.8"),
                                         arrives(u"[::1]", "::1"), arrives(u"[0:0:0:0:0:0:0:1]", "::1"),
                                         arrives(u"[::0:1]", "::1"), arrives(u"[::1%25lo]", "::1"),
                                         arrives(u"[::1%251]", "::1")));

// Numbers in another notation, each of which a resolver reads as an address of its own.
INSTANTIATE_TEST_SUITE_P(OtherNotations, TypedAddress,
                         testing::Values(refused(u"127.0.0.010"), refused(u"127.0.0.08"), refused(u"0177.0.0.1"),
                                         refused(u"0x7f.0.0.1"), refused(u"127.0.0.0x8"), refused(u"0x7f000001"),
                                         refused(u"2130706433"), refused(u"127.1"), refused(u"127.0.0.1."),
                                         refused(u"127.0.0.1.1"), refused(u"256.0.0.1"), refused(u"127.0.0"),
                                         refused(u"module.0x1f"), refused(u"module.0x"), refused(u"module.123")));

// A zone id goes after "%25"; a bare "%" would start an escape.
INSTANTIATE_TEST_SUITE_P(BadIpv6, TypedAddress,
                         testing::Values(refused(u"[::1%lo]"), refused(u"[::1%25]"), refused(u"[::1%25l%6F]"),
                                         refused(u"[::1%25lo%5D]"), refused(u"[1:2:3:4:5:6:7:8:9]"),
                                         refused(u"[1::2::3]"), refused(u"[::01.2.3.4]")));

// Anything that would change the URL around the address or the port.
INSTANTIATE_TEST_SUITE_P(ChangesTheUrl, TypedAddress,
                         testing::Values(refused(u""), refused(u" 127.0.0.1"), refused(u"127.0.0.1 "),
                                         refused(u"127.0.0.1/other"), refused(u"user@127.0.0.1"),
                                         refused(u"http://127.0.0.1"), refused(u"127.0.0.1:<port>"),
                                         refused(u"127.0.0.1#"), refused(u"127.0.0.1?x=1"), refused(u"::1"),
                                         refused(u"[::1"), refused(u"[127.0.0.1]"), refused(u"-host"),
                                         refused(u"h\u00F6st"), refused(u"module.example.."), refusedPort(u""),
                                         refusedPort(u"0"), refusedPort(u"65536"), refusedPort(u" <port>"),
                                         refusedPort(u"<port> "), refusedPort(u"+<port>"), refusedPort(u"-1"),
                                         refusedPort(u"71a"), refusedPort(u"<port>/x")));

// Between brackets stands one IPv6 address and nothing that could end the host: no user before
// another host, no port, no path, query or fragment, even when libcurl would read the whole as a URL.
INSTANTIATE_TEST_SUITE_P(BracketsHoldOneAddress, TypedAddress,
                         testing::Values(refused(u"[2001:db8::66]@[::1]"), refused(u"[x]@[::1]"),
                                         refused(u"[::1%25lo]@[::1]"), refusedWithPort(u"[::1]:<port>/]", u"7171"),
                                         refusedWithPort(u"[::1]:<port>]", u"7171"), refused(u"[::1]/]"),
                                         refused(u"[::1]?]"), refused(u"[::1]#]"), refused(u"[::1]]"),
                                         refused(u"[[::1]]"), refused(u"[ ::1]"), refused(u"[::1 ]"), refused(u"[::g]"),
                                         refused(u"[]"), refused(u"[::1%25lo]:1]")));

// Names whose last label is no number, the absolute form, and addresses off this machine.
INSTANTIATE_TEST_SUITE_P(OffThisMachine, TypedAddress,
                         testing::Values(composedOnly(u"localhost"), composedOnly(u"module-7.local"),
                                         composedOnly(u"7eleven.example"), composedOnly(u"123.example"),
                                         composedOnly(u"module.0xg"), composedOnly(u"module.example."),
                                         composedOnly(u"192.0.2.7"), composedOnly(u"10.0.0.255"),
                                         composedOnly(u"0.0.0.0"), composedOnly(u"[2001:db8::17]"),
                                         composedOnly(u"[2001:DB8:0:0::17]"), composedOnly(u"[::ffff:192.0.2.7]"),
                                         composedOnly(u"[1:2:3:4:5:6:7:8]"), composedOnly(u"[fe80::1%25eth0]")));

TEST(Request, PasswordArrivesAsOneValueAndAddsNoCommand) {
  TestServer server;
  RecordingWindow window = windowFor(server);
  window.password = u"a&Output1=1#b%c=d e+f/\u00E9";
  const auto outcome = request(window);
  EXPECT_EQ(outcome.window.status(), kStatusSuccess);
  // at() throws if no request arrived, so an empty list ends the test here.
  const auto received = server.received().at(0);
  EXPECT_EQ(received.target, "/current_state.xml?pw=a%26Output1%3D1%23b%25c%3Dd%20e%2Bf%2F%C3%A9&");
  EXPECT_EQ(received.params.count("Output1"), 0u);
  ASSERT_EQ(received.params.count("pw"), 1u);
  // The server's decoded value must equal the typed password again, now in UTF-8.
  EXPECT_EQ(received.params.find("pw")->second, "a&Output1=1#b%c=d e+f/\xC3\xA9");
}

// The redirect points to a second server that is really running, so following it would leave a
// request there. Its empty list is the proof.
TEST(Request, RedirectIsNotFollowed) {
  TestServer elsewhere;
  TestServer server([&elsewhere](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/current_state.xml?pw=admin&");
  });
  request(windowFor(server));
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_TRUE(elsewhere.received().empty());
}

// The limit is inclusive: exactly kMaxBodyBytes is accepted and one byte more fails. The larger
// body yields the empty text and not its first part, so a cut-off document cannot reach the scan.
TEST(Request, BodyIsCappedAtOneMebibyte) {
  for (const std::size_t size : {kMaxBodyBytes, kMaxBodyBytes + 1}) {
    TestServer server([size](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(size, 'x'), "text/plain");
    });
    const auto outcome = request(windowFor(server));
    EXPECT_EQ(outcome.window.status(), size <= kMaxBodyBytes ? kStatusSuccess : kStatusError) << size;
    // The body is plain ASCII, so its length in UTF-16 units equals its length in bytes.
    EXPECT_EQ(outcome.text.size(), size <= kMaxBodyBytes ? size : 0u);
  }
}

// No answer is refused for its charset label: one that names nothing known leaves it to the declaration.
TEST(Request, DecodesByTheCharsetLabel) {
  // The same two letters appear in both encodings below: U+0414 and U+0432 are D0 94 D0 B2 in
  // UTF-8, but C4 E2 in windows-1251. A wrong choice of decoder therefore changes the text.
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
      // A pair without a character is one U+FFFD, and the "<" after it still opens a tag.
      {"text/xml; charset=euc-kr", "<Name>Pump\xA2\xE8</Name><Value>0", u"<Name>Pump\uFFFD</Name><Value>0"},
      {"text/xml; charset=EUC-KR", "<Name>Pump\xA2\xE8", u"<Name>Pump\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    // The handler refers to the current case, which is sound because the server ends with the
    // loop's iteration, before c moves on.
    TestServer server(
        [&c](const httplib::Request&, httplib::Response& response) { response.set_content(c.body, c.contentType); });
    const auto outcome = request(windowFor(server));
    EXPECT_EQ(outcome.window.status(), kStatusSuccess);
    EXPECT_EQ(outcome.text, c.text);
  }
}

// The answer comes after 600 ms but both limits are 200 ms, so the exchange must give up before
// there is a body to return.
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
