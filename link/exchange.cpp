// SPDX-License-Identifier: MIT
// The exchange with the module, over libcurl: one easy handle, driven by a multi handle of its own so
// that the exchange can be abandoned at once from another thread.
#include "link/exchange.h"

#include "link/decode.h"
#include "link/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace kalvoro {
namespace {

bool curlReady() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto& body = *static_cast<std::string*>(userdata);
  const std::size_t bytes = size * count;
  // Any other count than the one offered makes libcurl abort the transfer.
  if (bytes > kMaxBodyBytes - body.size())
    return 0;
  body.append(data, bytes);
  return bytes;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Newer libcurl reads a status line's first three digits as its code and passes over a fourth, so that
// "HTTP/1.1 2000" would be a success. A status line is the version, a space and exactly three digits; the
// last one read, after any interim answer, is the answer's.
std::size_t checkStatusLine(char* data, std::size_t size, std::size_t count, void* userdata) {
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    const std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    *static_cast<bool*>(userdata) = code.size() >= 3 && std::all_of(code.begin(), code.begin() + 3, isDigit) &&
                                    (code.size() == 3 || !isDigit(code[3]));
  }
  return size * count;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Runs the transfer of `handle` to its end; nullopt when a stop was requested first. A requested stop
// wakes the wait for the network, so that the exchange ends at once rather than at libcurl's next look.
std::optional<CURLcode> perform(CURL* handle, const std::stop_token& stop) {
  const Multi multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
    return CURLE_FAILED_INIT;
  const std::stop_callback wake(stop, [waiting = multi.get()] { curl_multi_wakeup(waiting); });
  int running = 0;
  CURLMcode state = curl_multi_perform(multi.get(), &running);
  while (state == CURLM_OK && running > 0 && !stop.stop_requested()) {
    state = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (state == CURLM_OK)
      state = curl_multi_perform(multi.get(), &running);
  }
  int left = 0;
  const CURLMsg* done = curl_multi_info_read(multi.get(), &left);
  const CURLcode code = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
  curl_multi_remove_handle(multi.get(), handle);
  if (stop.stop_requested())
    return std::nullopt;
  return code;
}

Failure because(FailureKind kind) { return {.kind = kind}; }

// libcurl tells timing out on connecting and on waiting for the answer alike; whether a connection
// was made tells them apart.
Failure failureOf(CURL* handle, CURLcode code, const Timeouts& timeouts) {
  curl_off_t connectTime = 0;
  const bool connected =
      curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
    return because(FailureKind::NameNotFound);
  case CURLE_COULDNT_CONNECT:
    return because(FailureKind::Refused);
  case CURLE_WRITE_ERROR:
    return because(FailureKind::TooLarge);
  // What libcurl says of an answer without a status line, or with one of another protocol or a status
  // that is no three digits.
  case CURLE_UNSUPPORTED_PROTOCOL:
  case CURLE_WEIRD_SERVER_REPLY:
    return because(connected ? FailureKind::NotHttp : FailureKind::NoConnection);
  case CURLE_OPERATION_TIMEDOUT:
    return connected ? Failure{.kind = FailureKind::NoAnswerWithin, .limit = timeouts.exchange}
                     : Failure{.kind = FailureKind::NoConnectionWithin, .limit = timeouts.connect};
  default:
    return because(connected ? FailureKind::AnswerCut : FailureKind::NoConnection);
  }
}

} // namespace

Fetched fetch(const std::string& url, const Timeouts& timeouts, const std::stop_token& stop) {
  const Easy easy(curlReady() ? curl_easy_init() : nullptr, curl_easy_cleanup);
  const HeaderList headers(curl_slist_append(nullptr, "Connection: close"), curl_slist_free_all);
  if (!easy || !headers)
    return {std::nullopt, because(FailureKind::NoConnection)};

  Response response;
  bool statusLineWellFormed = true;
  CURL* handle = easy.get();
  const bool configured =
      // As text: libcurl 7.88 drops the zone id of an IPv6 literal that it is given as a parsed handle.
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      // The module sits on the operator's network; a proxy from the environment would see the password.
      curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      // A name server that never answers keeps libcurl's resolver thread waiting after the connect
      // limit has passed; the exchange ends at the limit and leaves the thread to finish on its own.
      curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.exchange.count())) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, checkStatusLine) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &statusLineWellFormed) == CURLE_OK;
  if (!configured)
    return {std::nullopt, because(FailureKind::NoConnection)};
  const std::optional<CURLcode> code = perform(handle, stop);
  if (!code)
    return {std::nullopt, because(FailureKind::Abandoned)};
  if (*code != CURLE_OK)
    return {std::nullopt, failureOf(handle, *code, timeouts)};
  if (!statusLineWellFormed)
    return {std::nullopt, because(FailureKind::NotHttp)};

  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  const char* contentType = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    response.contentType = contentType;
  return {std::move(response), {}};
}

Answer request(const Settings& settings, std::u16string_view param, const Timeouts& timeouts,
               const std::stop_token& stop) {
  // libcurl connects without a zone it cannot find, to another interface or none: the zone goes as the
  // number of the interface it names.
  const auto address = withInterfaceIndex(settings.address);
  const auto url = address ? composeUrl(*address, settings.port, settings.password, param) : std::nullopt;
  if (!url && !isPort(settings.port))
    return because(FailureKind::InvalidPort);
  if (!address)
    return Failure{.kind = FailureKind::NoInterface, .interfaceName = zoneOf(settings.address)};
  if (!url)
    return because(FailureKind::InvalidAddress);
  const Fetched fetched = fetch(*url, timeouts, stop);
  if (!fetched)
    return fetched.failure;
  if (fetched->status == 401)
    return because(FailureKind::PasswordRefused);
  // A redirect, a refusal or a server's fault is no answer of the module, whatever its body says.
  if (fetched->status < 200 || fetched->status > 299)
    return Failure{.kind = FailureKind::HttpStatus, .httpStatus = static_cast<int>(fetched->status)};
  return decodeBody(fetched->body, fetched->contentType);
}

} // namespace kalvoro
