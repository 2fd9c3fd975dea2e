// SPDX-License-Identifier: MIT
// The exchange with the module: the request it sends, and which answers give a document.
#include "link/exchange.h"
#include "link/exchange_thread.h"

#include "link/url.h"
#include "tests/documents.h"
#include "tests/platform.h"
#include "tests/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kalvoro::test {
namespace {

// Each exchange runs against a loopback server inside the test process: TestServer for regular
// HTTP, LoopbackListener for raw bytes, and HeldAnswers for replies kept back until letGo().
// Simple cases go through requested() and compare the whole Answer, so a failure of the wrong kind
// fails the test too. Tests of limits and stops call request() or fetch() directly, and Told hands
// the answers of ExchangeThread over to the waiting test. Objects that a handler, callback or
// thread refers to are declared before it, so that they outlive it.
TEST(Exchange, SendsTheModuleUrlAndConnectionClose) {
  TestServer server;
  struct Case {
    std::u16string_view param;
    std::string target;
  };
  // The "&" after the password is there even without a command, and the "&" between two
  // assignments is sent unescaped.
  const Case cases[] = {
      {u"", "/current_state.xml?pw=admin&"},
      {u"Output5=1", "/current_state.xml?pw=admin&Output5=1"},
      {u"PWM1=1023&PWM2=0", "/current_state.xml?pw=admin&PWM1=1023&PWM2=0"},
  };
  for (const Case& c : cases) {
    const Answer answer = requested(typedFor(server), c.param);
    EXPECT_EQ(answer, Answer(utf16(statusDocument())));
    // Ends the test before back() is called on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(server.received().empty());
    EXPECT_EQ(server.received().back().target, c.target);
    EXPECT_EQ(server.received().back().connection, "close");
  }
}

TEST(Exchange, OnlyASuccessStatusGivesTheBody) {
  // Both ends of the success range, 200 and 299, are included. Of the others only 401 has a
  // failure kind of its own; 404, for example, must come back as HttpStatus carrying 404.
  for (const int code : {200, 203, 299, 204, 301, 304, 401, 404, 500}) {
    SCOPED_TRACE(code);
    TestServer server([code](const httplib::Request&, httplib::Response& response) {
      response.status = code;
      response.set_content(statusDocument(), "text/xml");
    });
    const bool success = code >= 200 && code <= 299;
    // A 204 carries no body.
    const Answer expected = success       ? Answer(code != 204 ? utf16(statusDocument()) : u"")
                            : code == 401 ? Failure{.kind = FailureKind::PasswordRefused}
                                          : Failure{.kind = FailureKind::HttpStatus, .httpStatus = code};
    EXPECT_EQ(requested(typedFor(server)), expected);
  }
}

// Each failure is told for what it is: an answer of another protocol is not a connection that broke off,
// and a refused password is no other HTTP status.
TEST(Exchange, AnAnswerThatIsNotHttpOrRefusesThePasswordIsToldSo) {
  struct Case {
    const char* name;
    std::string answer;
    Failure failure;
  };
  const Failure notHttp{.kind = FailureKind::NotHttp};
  const Case cases[] = {
      {"no headers", statusDocument(), notHttp},
      {"another protocol's status line", "ICY 200 OK\r\nicy-name: x\r\n\r\n" + statusDocument(), notHttp},
      // Newer libcurl reads the first three digits as the status and goes on.
      {"a status of four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n", notHttp},
      {"a 401", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", {.kind = FailureKind::PasswordRefused}},
      {"a 403",
       "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
       {.kind = FailureKind::HttpStatus, .httpStatus = 403}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sends the bytes as given, where an HTTP server library would write a well-formed status line
    // and headers of its own.
    LoopbackListener listener;
    // requested() blocks this thread until the exchange ends, so the answer has to come from
    // another one.
    std::thread server([&] { listener.answerNextConnection(c.answer); });
    TypedSettings settings;
    settings.port = utf16(std::to_string(listener.port()));
    EXPECT_EQ(requested(settings), Answer(c.failure));
    // Stopped before the join, so that the thread is not left waiting for a connection if the
    // request never made one.
    listener.stop();
    server.join();
  }
}

// An interface is looked up before anything is sent: libcurl would connect without a zone it cannot find.
TEST(Exchange, AZoneThatNamesNoInterfaceIsToldSo) {
  TypedSettings settings;
  for (const std::u16string zone : {u"no-such-if9", u"Ethernet 2"}) {
    // "%25" is the escaped percent sign that introduces a zone in a URL, so "[fe80::1%25Ethernet
    // 2]" must report the interface name "Ethernet 2", without the escape.
    settings.address = u"[fe80::1%25" + zone + u"]";
    EXPECT_EQ(requested(settings), Answer(Failure{.kind = FailureKind::NoInterface, .interfaceName = zone}));
  }
  // A zone that is its interface's number goes as it is.
  EXPECT_EQ(withInterfaceIndex(u"[fe80::1%2512]"), u"[fe80::1%2512]");
  // Without a zone there is nothing to look up, and the address comes back unchanged.
  EXPECT_EQ(withInterfaceIndex(u"[fe80::1]"), u"[fe80::1]");
}

TEST(Exchange, ClosedPortIsAFailure) {
  TypedSettings settings;
  settings.port = utf16(std::to_string(closedPort()));
  EXPECT_EQ(requested(settings), Answer(Failure{.kind = FailureKind::Refused}));
}

TEST(Exchange, RedirectIsNotFollowed) {
  TestServer elsewhere;
  TestServer server([&elsewhere](const httplib::Request&, httplib::Response& response) {
    // The target would give a good document, so following the redirect would show both in the
    // answer and in the requests that `elsewhere` received. set_redirect() answers 302 unless told
    // otherwise.
    response.set_redirect("http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/current_state.xml?pw=admin&");
  });
  EXPECT_EQ(requested(typedFor(server)), Answer(Failure{.kind = FailureKind::HttpStatus, .httpStatus = 302}));
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_TRUE(elsewhere.received().empty());
}

TEST(Exchange, BodyIsCappedAtOneMebibyte) {
  // The limit itself and one byte more: the first body must arrive whole, and the second must be
  // refused rather than cut to fit.
  for (const std::size_t size : {kMaxBodyBytes, kMaxBodyBytes + 1}) {
    TestServer server([size](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(size, 'x'), "text/plain");
    });
    const Answer answer = requested(typedFor(server));
    // Each 'x' is one byte and decodes to one UTF-16 unit, so the two sizes can be compared
    // directly.
    EXPECT_EQ(documentOf(answer).size(), size <= kMaxBodyBytes ? size : 0u);
    EXPECT_EQ(failureOf(answer),
              size <= kMaxBodyBytes ? std::nullopt : std::optional(Failure{.kind = FailureKind::TooLarge}));
  }
}

// No answer is refused for its charset label: one that names nothing known leaves it to the declaration.
TEST(Exchange, DecodesByTheCharsetLabel) {
  // The letters U+0414 and U+0432 are D0 94 D0 B2 in UTF-8 but C4 E2 in windows-1251, so the wrong
  // decoder would show in the text. The windows-1251 bodies below carry no declaration, which
  // leaves the label as the only guide.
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
    TestServer server(
        [&c](const httplib::Request&, httplib::Response& response) { response.set_content(c.body, c.contentType); });
    EXPECT_EQ(requested(typedFor(server)), Answer(c.text));
  }
}

TEST(Exchange, SlowModuleEndsInErrorAtTheTimeout) {
  TestServer server([](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    response.set_content(statusDocument(), "text/xml");
  });
  const TypedSettings settings = typedFor(server);
  // Shorter than the handler's 600 ms; the 2000 ms that requested() allows would let the answer
  // through. Both limits are 200 ms, so it is the failure's kind that tells which one was reached.
  const Timeouts timeouts{std::chrono::milliseconds(200), std::chrono::milliseconds(200)};
  EXPECT_EQ(request(settings.typed(), {}, timeouts),
            Answer(Failure{.kind = FailureKind::NoAnswerWithin, .limit = timeouts.exchange}));
}

// Takes the server's requests as they come, until there are `count`.
void waitForRequests(const TestServer& server, std::size_t count) {
  while (server.received().size() < count)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(Exchange, AStopEndsItAsAbandonedRatherThanAtTheLimit) {
  HeldAnswers answers;
  TestServer module(answers.handler());
  std::stop_source stop;
  std::thread stopper([&] {
    // Stops only once the module has the request, so that the exchange is ended while it waits for
    // an answer and not before it starts.
    waitForRequests(module, 1);
    stop.request_stop();
  });
  // Limits of 5 s and 60 s are far off, so an end that comes promptly is the stop's doing.
  const Fetched fetched = fetch("http://127.0.0.1:" + std::to_string(module.port()) + "/current_state.xml?pw=admin&",
                                {std::chrono::milliseconds(5000), std::chrono::milliseconds(60000)}, stop.get_token());
  stopper.join();
  // The module's handler still holds its answer, and the module is destroyed before `answers`, so
  // it has to be released here.
  answers.letGo();
  EXPECT_FALSE(fetched);
  EXPECT_EQ(fetched.failure, Failure{.kind = FailureKind::Abandoned});
}

// What the exchange thread tells, in the order told.
class Told {
public:
  void add(Answer answer) {
    {
      // The lock ends with this block, before the notification, so a woken waiter does not run
      // straight into a mutex still held.
      const std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    added_.notify_all();
  }
  std::vector<Answer> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate covers answers added before the wait began as well as spurious wake-ups.
    added_.wait(lock, [&] { return answers_.size() >= count; });
    // Copied under the lock, so the caller can read the list while the exchange thread adds to it.
    return answers_;
  }

private:
  // Guards answers_, which the exchange thread fills and the test's thread reads.
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Answer> answers_;
};

TEST(ExchangeThread, TellsTheAnswerOfEachExchangeButOfNoneAbandoned) {
  TestServer healthy;
  HeldAnswers answers;
  TestServer held(answers.handler());
  // Declared before the thread, whose callback refers to it, and so destroyed after it.
  Told told;
  ExchangeThread thread([&told](Answer answer) { told.add(std::move(answer)); });
  const auto start = [&thread](const TestServer& server, std::u16string_view param) {
    thread.start({u"127.0.0.1", server.portText(), u"admin", std::u16string(param)}, {});
  };
  start(healthy, u"");
  EXPECT_EQ(told.waitFor(1).back(), Answer(utf16(statusDocument())));

  start(held, u"Output1=1");
  // Makes sure that abandon() meets an exchange under way, with its request already at the module.
  waitForRequests(held, 1);
  thread.abandon();
  start(healthy, u"Output2=1");
  // Had the abandoned exchange been told, its answer would be the second one and this comparison
  // would fail.
  EXPECT_EQ(told.waitFor(2).back(), Answer(utf16(statusDocument()))) << "the abandoned exchange was told";
  answers.letGo();
  // Exactly the first Refresh and the command given after the abandonment; Output1=1 went to the
  // held module alone.
  ASSERT_EQ(healthy.received().size(), 2u);
  EXPECT_EQ(healthy.received().back().target, "/current_state.xml?pw=admin&Output2=1");
}

} // namespace
} // namespace kalvoro::test
