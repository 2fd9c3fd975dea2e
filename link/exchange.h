// SPDX-License-Identifier: MIT
// The exchange with the module: one HTTP GET whose answer is the status document. It blocks the thread
// it runs on until it ends or is abandoned.
#pragma once

#include "link/status.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace kalvoro {

/// An operator waits for every exchange, so both limits are short.
struct Timeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds exchange{10000};
};

/// An answer larger than this is not a status document.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

struct Response {
  long status = 0;
  std::string contentType;
  std::string body;
};

/// The response to a GET, or why there is none.
struct Fetched {
  std::optional<Response> response;
  /// Without a response, why there is none.
  Failure failure;

  explicit operator bool() const { return response.has_value(); }
  const Response* operator->() const { return &*response; }
};

/// GET of an http URL with "Connection: close", following no redirect. A stop requested on `stop` ends it
/// at once, as abandoned.
Fetched fetch(const std::string& url, const Timeouts& timeouts = {}, const std::stop_token& stop = {});

/// The settings boxes, exactly as typed.
struct Settings {
  std::u16string_view address;
  std::u16string_view port;
  std::u16string_view password;
};

/// The status document as text, or why there is none.
using Answer = std::variant<std::u16string, Failure>;

/// Requests the status document with the command `param`. Settings that reach no module, the module out
/// of reach, or an answer with another HTTP status than a success is a failure; so is an exchange abandoned
/// through `stop`.
Answer request(const Settings& settings, std::u16string_view param, const Timeouts& timeouts = {},
               const std::stop_token& stop = {});

} // namespace kalvoro
