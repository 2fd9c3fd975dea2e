// SPDX-License-Identifier: MIT
// The exchange where the network itself is the test's: a name server that never answers, and a
// link-local IPv6 address, each in a network and mount namespace of the test's own (root only).
#include "link/exchange.h"

#include "link/url.h"
#include "tests/platform.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace kalvoro::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr Timeouts kLimits{milliseconds(1000), milliseconds(2000)};

// The body runs in a forked child, outside GoogleTest's reach: it tells what went wrong on stderr and
// in its exit code.
int failure(const std::string& what) {
  std::fprintf(stderr, "in the private network: %s\n", what.c_str());
  return 1;
}

void expectPassedInPrivateNetwork(const std::function<int()>& body) {
  const auto code = inPrivateNetwork(body);
  if (!code)
    GTEST_SKIP() << "this system makes no network namespace for this user (it takes root)";
  EXPECT_EQ(*code, 0);
}

struct Timed {
  Answer answer;
  milliseconds took;
};

// What the status line would tell of an answer.
std::string toldOf(const Answer& answer) {
  const auto failure = failureOf(answer);
  return failure ? "Error, " + toUtf8(reasonText(*failure)) : "Success";
}

Timed refresh(const TypedSettings& settings) {
  const auto start = Clock::now();
  Answer answer = request(settings.typed(), u"", kLimits);
  return {std::move(answer), std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
}

TEST(PrivateNetwork, NameNoServerAnswersEndsAtTheConnectLimitAndTheNextCommandWorks) {
  expectPassedInPrivateNetwork([] {
    // The resolver would wait for it 5 s a try, twice.
    if (!startSilentNameServer())
      return failure("no name server on 127.0.0.1:53");
    if (!replaceResolverConfiguration("nameserver 127.0.0.1\n"))
      return failure("resolv.conf not replaced");

    TypedSettings settings;
    settings.address = u"module.example";
    const Timed lookUp = refresh(settings);
    if (failureOf(lookUp.answer) != Failure{.kind = FailureKind::NoConnectionWithin, .limit = kLimits.connect})
      return failure("the name's look-up did not end at the connect limit: " + toldOf(lookUp.answer));
    if (lookUp.took > kLimits.connect + milliseconds(500))
      return failure("the name's look-up took " + std::to_string(lookUp.took.count()) + " ms");

    const TestServer server;
    const Timed next = refresh(typedFor(server));
    if (failureOf(next.answer) || next.took > milliseconds(500))
      return failure("the next Refresh took " + std::to_string(next.took.count()) + " ms: " + toldOf(next.answer));
    return 0;
  });
}

TEST(PrivateNetwork, NameNoServerKnowsIsNotFound) {
  expectPassedInPrivateNetwork([] {
    // Nothing listens on the name server's port: every look-up is refused at once.
    if (!replaceResolverConfiguration("nameserver 127.0.0.1\n"))
      return failure("resolv.conf not replaced");
    TypedSettings settings;
    settings.address = u"module.example";
    const Answer answer = refresh(settings).answer;
    if (failureOf(answer) != Failure{.kind = FailureKind::NameNotFound})
      return failure("the look-up did not find the name missing: " + toldOf(answer));
    return 0;
  });
}

TEST(PrivateNetwork, LinkLocalAddressReachesTheServerOnItsInterfaceOnly) {
  expectPassedInPrivateNetwork([] {
    if (!addLoopbackAddress("fe80::1", 64))
      return failure("fe80::1 not added to lo");
    // The kernel may take a moment before a new address can be bound to under load.
    std::optional<TestServer> server;
    for (int attempt = 0; attempt < 100 && (!server || server->port() <= 0); ++attempt) {
      server.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 0 : 20));
      server.emplace(TestServer::Handler{}, "fe80::1%lo");
    }
    if (server->port() <= 0)
      return failure("no server on fe80::1%lo");

    struct Case {
      std::u16string address;
      bool arrives;
    };
    // lo is the first interface of a new network namespace, and the only one.
    const Case cases[] = {
        {u"[fe80::1%25lo]", true},    {u"[fe80::1%251]", true},  {u"[FE80:0:0:0:0:0:0:1%25lo]", true},
        {u"[fe80::1%25eth7]", false}, {u"[fe80::1%252]", false}, {u"[fe80::1]", false},
    };
    for (const Case& c : cases) {
      TypedSettings settings = typedFor(*server);
      settings.address = c.address;
      const std::size_t before = server->received().size();
      if (failureOf(refresh(settings).answer).has_value() == c.arrives ||
          server->received().size() != before + (c.arrives ? 1 : 0))
        return failure(toUtf8(c.address) + (c.arrives ? " did not arrive" : " arrived"));
    }
    return 0;
  });
}

} // namespace
} // namespace kalvoro::test
