// SPDX-License-Identifier: MIT
// Charset labels, resolved to encodings as browsers resolve them.
#include "link/charset.h"

#include "link/encoding_tables.h"

#include <algorithm>
#include <string>

namespace kalvoro {
namespace {

bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

std::optional<std::string_view> encodingOfLabel(std::string_view label) {
  while (!label.empty() && isAsciiWhitespace(label.front()))
    label.remove_prefix(1);
  while (!label.empty() && isAsciiWhitespace(label.back()))
    label.remove_suffix(1);
  std::string lower(label);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const auto& [name, labels] : kEncodingLabels)
    for (std::size_t start = 0; start < labels.size();) {
      const std::size_t end = std::min(labels.find(' ', start), labels.size());
      if (labels.substr(start, end - start) == lower)
        return name;
      start = end + 1;
    }
  return std::nullopt;
}

} // namespace kalvoro
