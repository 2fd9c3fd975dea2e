// SPDX-License-Identifier: MIT
// The module's request URL, composed from the settings boxes and a command text.
#include "link/url.h"

#include "link/interfaces.h"
#include "link/number.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kalvoro {
namespace {

constexpr std::string_view kDocumentPath = "/current_state.xml";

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
// when the address is no such literal. Between the brackets stand only the digits, colons and dots of
// one address, so that nothing typed there can end the host and begin a user, a port or a path; libcurl
// judges the address itself, but for an IPv4 address in its last groups, which must be in plain dotted
// decimal as everywhere else.
std::optional<std::string> bracketedZone(std::u16string_view address) {
  if (address.size() < 2 || address.front() != u'[' || address.back() != u']')
    return std::nullopt;
  const std::u16string_view inside = address.substr(1, address.size() - 2);
  const std::size_t percent = inside.find(u'%');
  const std::u16string_view groups = inside.substr(0, percent);
  const auto isGroupCharacter = [](char16_t c) { return isHexDigit(c) || c == u':' || c == u'.'; };
  if (!std::all_of(groups.begin(), groups.end(), isGroupCharacter))
    return std::nullopt;
  if (groups.find(u'.') != std::u16string_view::npos && !isDottedIPv4(groups.substr(groups.rfind(u':') + 1)))
    return std::nullopt;
  if (percent == std::u16string_view::npos)
    return std::string();
  std::u16string_view zone = inside.substr(percent);
  if (!zone.starts_with(u"%25"))
    return std::nullopt;
  zone.remove_prefix(3);
  // An interface name or number: no escapes, nothing that ends the host. A space, as in an adapter's
  // name ("Ethernet 2"), is only for withInterfaceIndex: no URL takes it.
  const auto isZoneCharacter = [](char16_t c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u' ';
  };
  if (zone.empty() || !std::all_of(zone.begin(), zone.end(), isZoneCharacter))
    return std::nullopt;
  return toUtf8(zone);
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

Url parsed(const std::string& url) {
  Url handle(curl_url(), curl_url_cleanup);
  if (handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    handle.reset();
  return handle;
}

std::optional<std::string> urlPart(const Url& url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url.get(), part, &text, 0) != CURLUE_OK)
    return std::nullopt;
  const std::unique_ptr<char, decltype(&curl_free)> owned(text, curl_free);
  return std::string(owned.get());
}

// The URL, as libcurl will read it: where it goes and what it asks for.
struct Target {
  std::string host;
  std::string zone;
  std::optional<std::string> port; // when the URL gives one
  std::string path;
  std::string query;
  bool carriesMore = false; // a user, a password, options or a fragment
};

std::optional<Target> targetOf(const std::string& url) {
  const Url handle = parsed(url);
  if (!handle)
    return std::nullopt;
  Target target;
  auto host = urlPart(handle, CURLUPART_HOST);
  auto path = urlPart(handle, CURLUPART_PATH);
  if (!host || !path)
    return std::nullopt;
  target.host = std::move(*host);
  target.path = std::move(*path);
  target.port = urlPart(handle, CURLUPART_PORT);
  target.zone = urlPart(handle, CURLUPART_ZONEID).value_or("");
  target.query = urlPart(handle, CURLUPART_QUERY).value_or("");
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT})
    target.carriesMore = target.carriesMore || urlPart(handle, part).has_value();
  return target;
}

// libcurl reads some hosts its own way (numbers in octal or hexadecimal), and a URL can say more than
// this program put into it; it may go only when libcurl will contact the host typed, on the port typed,
// and ask for the document with the query composed, nothing else. An IPv6 literal libcurl may write
// shorter, so it is compared with libcurl's own reading of it; its zone must stay the one typed.
bool contactsAsTyped(const std::string& composed, std::u16string_view address, std::u16string_view port,
                     std::string_view query, const std::optional<std::string>& ipv6Zone) {
  const auto target = targetOf(composed);
  if (!target || target->carriesMore || target->path != kDocumentPath || target->query != query ||
      target->port != toUtf8(toDecimal(decimalValue(port))))
    return false;
  if (!ipv6Zone)
    return target->host == toUtf8(address) && target->zone.empty();
  const auto literal = targetOf("http://" + toUtf8(address) + "/");
  return literal && !literal->carriesMore && target->host.starts_with('[') && target->host == literal->host &&
         target->zone == *ipv6Zone;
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

bool isPort(std::u16string_view port) {
  return isDecimal(port, 5) && decimalValue(port) >= 1 && decimalValue(port) <= 65535;
}

std::u16string zoneOf(std::u16string_view address) {
  const std::size_t zone = address.find(u"%25");
  if (!bracketedZone(address) || zone == std::u16string_view::npos)
    return {};
  return std::u16string(address.substr(zone + 3, address.size() - zone - 4));
}

std::optional<std::u16string> withInterfaceIndex(std::u16string_view address) {
  const std::u16string zone = zoneOf(address);
  if (zone.empty() || isDecimal(zone, zone.size()))
    return std::u16string(address);
  const auto index = interfaceIndex(zone);
  if (!index)
    return std::nullopt;
  return std::u16string(address.substr(0, address.find(u"%25") + 3)) + toDecimal(static_cast<int>(*index)) + u']';
}

std::optional<std::string> composeUrl(std::u16string_view address, std::u16string_view port,
                                      std::u16string_view password, std::u16string_view command) {
  const auto ipv6Zone = bracketedZone(address);
  if (!(isDottedIPv4(address) || isHostName(address) || ipv6Zone) || !isPort(port))
    return std::nullopt;
  const std::string query = "pw=" + percentEncoded(toUtf8(password)) + "&" + toUtf8(command);
  std::string url = "http://" + toUtf8(address) + ":" + toUtf8(port) + std::string(kDocumentPath) + "?" + query;
  if (!contactsAsTyped(url, address, port, query, ipv6Zone))
    return std::nullopt;
  return url;
}

} // namespace kalvoro
