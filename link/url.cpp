// SPDX-License-Identifier: MIT
// The module's request URL, composed from the settings boxes and a command text.
#include "link/url.h"

#include <algorithm>
#include <vector>

namespace kalvoro {
namespace {

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isHexDigit(char16_t c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

std::vector<std::u16string_view> split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos)
      return parts;
    start = end + 1;
  }
}

bool isDecimal(std::u16string_view text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

long decimalValue(std::u16string_view digits) {
  long value = 0;
  for (const char16_t c : digits)
    value = value * 10 + (c - u'0');
  return value;
}

bool isDottedIPv4(std::u16string_view address) {
  const auto parts = split(address, u'.');
  return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::u16string_view part) {
           return isDecimal(part, 3) && decimalValue(part) <= 255;
         });
}

bool isHostName(std::u16string_view address) {
  if (address.empty() || address.size() > 253)
    return false;
  const auto labels = split(address, u'.');
  const bool allNumeric =
      std::all_of(labels.begin(), labels.end(), [](std::u16string_view l) { return isDecimal(l, 63); });
  if (allNumeric)
    return false; // looks like an IPv4 address but is not a valid one
  return std::all_of(labels.begin(), labels.end(), [](std::u16string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != u'-' && label.back() != u'-' &&
           std::all_of(label.begin(), label.end(),
                       [](char16_t c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-'; });
  });
}

// Eight groups of up to four hex digits, where one "::" may stand for a run of zero groups and the
// last two groups may be written as a dotted IPv4 address.
bool isIPv6(std::u16string_view text) {
  const std::size_t gap = text.find(u"::");
  if (gap != std::u16string_view::npos && text.find(u"::", gap + 1) != std::u16string_view::npos)
    return false;
  auto groupsIn = [](std::u16string_view part, bool mayEndInIPv4) -> int {
    if (part.empty())
      return 0;
    const auto groups = split(part, u':');
    int count = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto group = groups[i];
      if (mayEndInIPv4 && i + 1 == groups.size() && isDottedIPv4(group))
        count += 2;
      else if (!group.empty() && group.size() <= 4 && std::all_of(group.begin(), group.end(), isHexDigit))
        count += 1;
      else
        return -1;
    }
    return count;
  };
  if (gap == std::u16string_view::npos)
    return groupsIn(text, true) == 8;
  const int head = groupsIn(text.substr(0, gap), false);
  const int tail = groupsIn(text.substr(gap + 2), true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

bool isBracketedIPv6(std::u16string_view address) {
  return address.size() > 2 && address.front() == u'[' && address.back() == u']' &&
         isIPv6(address.substr(1, address.size() - 2));
}

bool isPort(std::u16string_view port) {
  return isDecimal(port, 5) && decimalValue(port) >= 1 && decimalValue(port) <= 65535;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percentEncoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (isUnreserved(c)) {
      encoded += byte;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

} // namespace

std::string toUtf8(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

std::optional<std::string> composeUrl(std::u16string_view address, std::u16string_view port,
                                      std::u16string_view password, std::u16string_view command) {
  if (!(isDottedIPv4(address) || isHostName(address) || isBracketedIPv6(address)) || !isPort(port))
    return std::nullopt;
  std::string url = "http://";
  url += toUtf8(address);
  url += ':';
  url += toUtf8(port);
  url += "/current_state.xml?pw=";
  url += percentEncoded(toUtf8(password));
  url += '&';
  url += toUtf8(command);
  return url;
}

} // namespace kalvoro
