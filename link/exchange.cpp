// SPDX-License-Identifier: MIT
// The blocking exchange with the module, over libcurl's easy interface.
#include "link/exchange.h"

#include "link/decode.h"
#include "link/status.h"
#include "link/url.h"

#include <curl/curl.h>

#include <memory>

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

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

std::optional<Response> fetch(const std::string& url, const Timeouts& timeouts) {
  if (!curlReady())
    return std::nullopt;
  const Easy easy(curl_easy_init(), curl_easy_cleanup);
  const HeaderList headers(curl_slist_append(nullptr, "Connection: close"), curl_slist_free_all);
  if (!easy || !headers)
    return std::nullopt;

  Response response;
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
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body) == CURLE_OK;
  if (!configured || curl_easy_perform(handle) != CURLE_OK)
    return std::nullopt;

  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  const char* contentType = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    response.contentType = contentType;
  return response;
}

std::u16string httpRequest(WindowOperations& window, std::u16string_view param, const Timeouts& timeouts) {
  window.setUserClick(false);
  const auto url = composeUrl(window.settingText(Setting::Address), window.settingText(Setting::Port),
                              window.settingText(Setting::Password), param);
  const auto response = url ? fetch(*url, timeouts) : std::nullopt;
  auto text = response ? decodeBody(response->body, response->contentType) : std::nullopt;
  if (!text) {
    window.setStatus(kStatusError);
    return {};
  }
  window.setStatus(kStatusSuccess);
  return std::move(*text);
}

} // namespace kalvoro
