// SPDX-License-Identifier: MIT
// The module's URL as the settings compose it: which typed addresses and ports reach which host, and
// the password as one value.
#include "link/url.h"

#include "link/exchange.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace kalvoro::test {
namespace {

TEST(Url, ComposesTheUrlByteForByteForDefaultSettings) {
  EXPECT_EQ(composeUrl(u"127.0.0.1", u"7171", u"admin", u""), "http://127.0.0.1:7171/current_state.xml?pw=admin&");
}

// Where a typed address goes: to the loopback host it names, nowhere at all, or (for a valid address
// only a name server or another machine could answer) into a URL that is composed but not sent here.
enum class Reach { Arrives, Refused, PortRefused, ComposedOnly };

// The rows are written before the server has a port; this stands for it.
constexpr std::u16string_view kServerPort = u"<port>";

struct AddressRow {
  std::u16string address;
  Reach reach;
  std::string arrivesAt = {};
  std::u16string port = std::u16string(kServerPort);
};

void PrintTo(const AddressRow& row, std::ostream* out) { *out << toUtf8(row.address) << " port " << toUtf8(row.port); }

AddressRow arrives(std::u16string address, std::string at) {
  return {std::move(address), Reach::Arrives, std::move(at)};
}
AddressRow refused(std::u16string address) { return {std::move(address), Reach::Refused}; }
AddressRow refusedPort(std::u16string port) { return {u"127.0.0.1", Reach::PortRefused, {}, std::move(port)}; }
AddressRow refusedWithPort(std::u16string address, std::u16string port) {
  return {std::move(address), Reach::Refused, {}, std::move(port)};
}
AddressRow composedOnly(std::u16string address) { return {std::move(address), Reach::ComposedOnly}; }

// One port at three loopback addresses: where a request arrives tells which host libcurl contacted.
// 127.0.0.8 is what 127.0.0.010 means to a reader of octal.
class Listeners {
public:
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
  std::vector<std::size_t> counts() const {
    std::vector<std::size_t> counts;
    for (const Listener& listener : listeners_)
      counts.push_back(listener.requests());
    return counts;
  }
  /// The addresses that have received a request since counts() gave before.
  std::vector<std::string> reachedSince(const std::vector<std::size_t>& before) const {
    std::vector<std::string> reached;
    for (std::size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i].requests() != before[i])
        reached.push_back(listeners_[i].address);
    return reached;
  }

private:
  struct Listener {
    std::string address;
    std::function<std::size_t()> requests;
  };
  TestServer server_;
  sim::Simulator lookAlike_;
  sim::Simulator ipv6_;
  std::vector<Listener> listeners_;
};

class TypedAddress : public testing::TestWithParam<AddressRow> {
protected:
  static void SetUpTestSuite() { listeners = std::make_unique<Listeners>(); }
  static void TearDownTestSuite() { listeners.reset(); }

  static std::u16string withPort(std::u16string text) {
    if (const auto at = text.find(kServerPort); at != std::u16string::npos)
      text.replace(at, kServerPort.size(), listeners->port());
    return text;
  }

  static inline std::unique_ptr<Listeners> listeners;
};

TEST_P(TypedAddress, IsSentToThatHostOrNotAtAll) {
  const std::u16string address = withPort(GetParam().address);
  const std::u16string port = withPort(GetParam().port);
  if (GetParam().reach == Reach::ComposedOnly) {
    EXPECT_EQ(composeUrl(address, port, u"admin", u""),
              "http://" + toUtf8(address) + ":" + toUtf8(port) + "/current_state.xml?pw=admin&");
    return;
  }
  if (GetParam().arrivesAt == "::1" && !listeners->listensAt("::1"))
    GTEST_SKIP() << "no IPv6 loopback on this host";
  const auto before = listeners->counts();
  TypedSettings settings;
  settings.address = address;
  settings.port = port;
  const Answer answer = requested(settings);
  if (GetParam().reach == Reach::Arrives) {
    EXPECT_EQ(failureOf(answer), std::nullopt);
    EXPECT_EQ(listeners->reachedSince(before), std::vector<std::string>{GetParam().arrivesAt});
  } else {
    EXPECT_EQ(answer, Answer(Failure{.kind = GetParam().reach == Reach::PortRefused ? FailureKind::InvalidPort
                                                                                    : FailureKind::InvalidAddress}));
    EXPECT_EQ(listeners->reachedSince(before), std::vector<std::string>{});
    EXPECT_FALSE(composeUrl(address, port, u"admin", u""));
  }
}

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

TEST(Url, PasswordArrivesAsOneValueAndAddsNoCommand) {
  TestServer server;
  TypedSettings settings = typedFor(server);
  settings.password = u"a&Output1=1#b%c=d e+f/\u00E9";
  EXPECT_EQ(failureOf(requested(settings)), std::nullopt);
  const auto received = server.received().at(0);
  EXPECT_EQ(received.target, "/current_state.xml?pw=a%26Output1%3D1%23b%25c%3Dd%20e%2Bf%2F%C3%A9&");
  EXPECT_EQ(received.params.count("Output1"), 0u);
  ASSERT_EQ(received.params.count("pw"), 1u);
  EXPECT_EQ(received.params.find("pw")->second, "a&Output1=1#b%c=d e+f/\xC3\xA9");
}

} // namespace
} // namespace kalvoro::test
