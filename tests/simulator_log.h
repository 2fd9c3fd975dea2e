// SPDX-License-Identifier: MIT
// The simulator's log read back, the one place the tests take its lines apart: "kalvoro-sim: serving URL
// (Ctrl+C stops)" once it listens, then "METHOD TARGET -> STATUS" for each request. A Windows simulator
// ends its lines with a carriage return, which the reading leaves aside.
#pragma once

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>

namespace kalvoro::test {

struct LoggedRequest {
  std::string method;
  std::string target; // the password masked
  int status;
  bool operator==(const LoggedRequest&) const = default;
};

inline void PrintTo(const LoggedRequest& request, std::ostream* out) {
  *out << request.method << ' ' << request.target << " -> " << request.status;
}

namespace detail {
inline std::string withoutLineEnd(std::string_view line) {
  while (line.ends_with('\n') || line.ends_with('\r'))
    line.remove_suffix(1);
  return std::string(line);
}
} // namespace detail

/// The request that a line of the simulator's log tells of, or nothing for another line.
inline std::optional<LoggedRequest> loggedRequest(std::string_view line) {
  static const std::regex request(R"(([A-Z]+) (\S+) -> (\d{3}))");
  const std::string text = detail::withoutLineEnd(line);
  std::smatch groups;
  if (!std::regex_match(text, groups, request))
    return std::nullopt;
  return LoggedRequest{groups[1], groups[2], std::stoi(groups[3])};
}

/// The URL that the simulator's line telling that it listens gives, or nothing for another line.
inline std::optional<std::string> servedUrl(std::string_view line) {
  static const std::regex serving(R"(kalvoro-sim: serving (http://\S+) \(.*\))");
  const std::string text = detail::withoutLineEnd(line);
  std::smatch groups;
  if (!std::regex_match(text, groups, serving))
    return std::nullopt;
  return groups[1];
}

} // namespace kalvoro::test
