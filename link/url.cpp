// SPDX-License-Identifier: MIT
// The module's request URL, composed from the settings boxes and a command text.
#include "link/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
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

// Four decimal parts 0..255 without leading zeros: the one form of an IPv4 address that every
// reader takes for the same address (libcurl reads 010 as octal, 8).
bool isDottedIPv4(std::u16string_view address) {
  const auto parts = split(address, u'.');
  return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::u16string_view part) {
           return isDecimal(part, 3) && (part.size() == 1 || part.front() != u'0') && decimalValue(part) <= 255;
         });
}

// Resolvers take a name whose last label is a number (decimal, octal or 0x hexadecimal) for an IPv4
// address in some notation of their own, so such a name is no host name.
bool endsInNumber(std::u16string_view address) {
  const std::u16string_view last = address.substr(address.rfind(u'.') + 1);
  const bool hexadecimal = last.size() >= 2 && last[0] == u'0' && (last[1] == u'x' || last[1] == u'X') &&
                           std::all_of(last.begin() + 2, last.end(), isHexDigit);
  return hexadecimal || isDecimal(last, last.size());
}

// Labels of letters, digits and inner hyphens; one trailing dot, of the absolute form, is allowed.
bool isHostName(std::u16string_view address) {
  if (!address.empty() && address.back() == u'.')
    address.remove_suffix(1);
  if (address.empty() || address.size() > 253 || endsInNumber(address))
    return false;
  const auto labels = split(address, u'.');
  return std::all_of(labels.begin(), labels.end(), [](std::u16string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != u'-' && label.back() != u'-' &&
           std::all_of(label.begin(), label.end(),
                       [](char16_t c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-'; });
  });
}

// "[" address "]", or with the zone id (the interface of a link-local address) after "%25", the
// escaped "%" of URLs; a bare "%" would be read as the start of an escape. The zone typed, or nothing
// when the address is no such literal. libcurl judges the address itself, but for an IPv4 address in
// its last groups, which must be in plain dotted decimal as everywhere else.
std::optional<std::string> bracketedZone(std::u16string_view address) {
  if (address.size() < 2 || address.front() != u'[' || address.back() != u']')
    return std::nullopt;
  const std::u16string_view inside = address.substr(1, address.size() - 2);
  const std::size_t percent = inside.find(u'%');
  const std::u16string_view groups = inside.substr(0, percent);
  if (groups.find(u'.') != std::u16string_view::npos && !isDottedIPv4(groups.substr(groups.rfind(u':') + 1)))
    return std::nullopt;
  if (percent == std::u16string_view::npos)
    return std::string();
  std::u16string_view zone = inside.substr(percent);
  if (!zone.starts_with(u"%25"))
    return std::nullopt;
  zone.remove_prefix(3);
  // An interface name or number: no escapes, nothing that ends the host.
  const auto isZoneCharacter = [](char16_t c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
  };
  if (zone.empty() || !std::all_of(zone.begin(), zone.end(), isZoneCharacter))
    return std::nullopt;
  return toUtf8(zone);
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

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> urlPart(const Url& url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url.get(), part, &text, 0) != CURLUE_OK)
    return std::nullopt;
  const std::unique_ptr<char, decltype(&curl_free)> owned(text, curl_free);
  return std::string(owned.get());
}

// libcurl reads some hosts its own way (numbers in octal or hexadecimal); the URL may go only when
// the host it will contact is the one typed. An IPv6 literal is libcurl's to parse, and it may write it
// shorter; its zone must stay the one typed.
bool contactsAsTyped(const std::string& composed, std::u16string_view address,
                     const std::optional<std::string>& ipv6Zone) {
  const Url url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, composed.c_str(), 0) != CURLUE_OK)
    return false;
  const auto host = urlPart(url, CURLUPART_HOST);
  const std::string zone = urlPart(url, CURLUPART_ZONEID).value_or("");
  if (!host)
    return false;
  if (ipv6Zone)
    return host->starts_with('[') && zone == *ipv6Zone;
  return *host == toUtf8(address) && zone.empty();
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
  const auto ipv6Zone = bracketedZone(address);
  if (!(isDottedIPv4(address) || isHostName(address) || ipv6Zone) || !isPort(port))
    return std::nullopt;
  std::string url = "http://";
  url += toUtf8(address);
  url += ':';
  url += toUtf8(port);
  url += "/current_state.xml?pw=";
  url += percentEncoded(toUtf8(password));
  url += '&';
  url += toUtf8(command);
  if (!contactsAsTyped(url, address, ipv6Zone))
    return std::nullopt;
  return url;
}

} // namespace kalvoro
