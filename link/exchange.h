// SPDX-License-Identifier: MIT
// The blocking exchange with the module: one HTTP GET whose answer is the status document.
#pragma once

#include "link/window_operations.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// The window is frozen while an exchange runs, so both limits are short.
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
  std::u16string failure;

  explicit operator bool() const { return response.has_value(); }
  const Response* operator->() const { return &*response; }
};

/// GET of an http URL with "Connection: close", following no redirect.
Fetched fetch(const std::string& url, const Timeouts& timeouts = {});

/// Clears userClick, requests the status document with the command `param` and returns it as
/// text with the status "Success". When the module cannot be reached, answers with another HTTP status
/// than a success, or sends what cannot be decoded, returns the empty text with the status "Error" and
/// its reason.
std::u16string httpRequest(WindowOperations& window, std::u16string_view param, const Timeouts& timeouts = {});

} // namespace kalvoro
