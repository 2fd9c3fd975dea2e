// SPDX-License-Identifier: MIT
// Turning the bytes of the module's answer into text.
#include "link/decode.h"

#include "link/charset.h"
#include "link/encoding_tables.h"
#include "link/transcode.h"

#include <algorithm>
#include <optional>

namespace kalvoro {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
  return lower;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view unquoted(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// The charset parameter of a Content-Type value such as `text/xml; charset="windows-1251"`.
std::string charsetOfContentType(std::string_view contentType) {
  for (std::size_t semicolon = contentType.find(';'); semicolon != std::string_view::npos;) {
    const std::size_t next = contentType.find(';', semicolon + 1);
    const std::string_view parameter = trimmed(contentType.substr(semicolon + 1, next - semicolon - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && lowered(trimmed(parameter.substr(0, equals))) == "charset")
      return std::string(unquoted(trimmed(parameter.substr(equals + 1))));
    semicolon = next;
  }
  return {};
}

// The encoding pseudo-attribute of an XML declaration at the very start of the body.
std::string encodingOfDeclaration(std::string_view body) {
  if (!body.starts_with("<?xml"))
    return {};
  const std::string_view declaration = body.substr(0, body.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos)
    return {};
  std::string_view rest = declaration.substr(at + 8);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=' || rest.front() == '\t'))
    rest.remove_prefix(1);
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
    return {};
  const std::size_t close = rest.find(rest.front(), 1);
  return close == std::string_view::npos ? std::string{} : std::string(rest.substr(1, close - 1));
}

void appendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

std::u16string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  if (bytes.size() % 2 != 0)
    text += kReplacement;
  return text;
}

// Bytes 0x80 to 0xFF stand for the private-use characters U+F780 to U+F7FF.
std::u16string fromUserDefined(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    text += static_cast<char16_t>(c < 0x80 ? c : 0xF700 + c);
  }
  return text;
}

std::u16string fromSingleByte(std::string_view bytes, const SingleByteIndex& index) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    text += c < 0x80 ? static_cast<char16_t>(c) : index.codePoints[c - 0x80];
  }
  return text;
}

// Nothing when this system has no decoder for the encoding.
std::optional<std::u16string> decodedAs(std::string_view encoding, std::string_view body) {
  if (encoding == "UTF-8")
    return fromUtf8(body);
  if (encoding == "UTF-16LE")
    return fromUtf16(body, false);
  if (encoding == "UTF-16BE")
    return fromUtf16(body, true);
  if (encoding == "x-user-defined")
    return fromUserDefined(body);
  for (const SingleByteIndex& index : kSingleByteIndexes)
    if (index.encoding == encoding)
      return fromSingleByte(body, index);
  // Browsers decode gbk as gb18030, its superset, four-byte sequences included.
  return legacyToUtf16(body, encoding == "GBK" ? "gb18030" : encoding);
}

} // namespace

std::u16string fromUtf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      text += static_cast<char16_t>(lead);
      continue;
    }
    int continuations = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      c = lead & 0x0F;
      low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
      high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      c = lead & 0x07;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
      text += kReplacement;
      continue;
    }
    bool complete = true;
    for (int k = 0; k < continuations; ++k) {
      const auto next = i < size ? static_cast<unsigned char>(bytes[i]) : 0;
      if (i >= size || next < low || next > high) {
        complete = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++i;
    }
    if (complete)
      appendCodePoint(text, c);
    else
      text += kReplacement;
  }
  return text;
}

std::optional<std::u16string> decodeBody(std::string_view body, std::string_view contentType) {
  if (body.starts_with("\xEF\xBB\xBF"))
    return fromUtf8(body.substr(3));
  if (body.starts_with("\xFF\xFE"))
    return fromUtf16(body.substr(2), false);
  if (body.starts_with("\xFE\xFF"))
    return fromUtf16(body.substr(2), true);

  if (const auto labelled = encodingOfLabel(charsetOfContentType(contentType)))
    return decodedAs(*labelled, body);
  // Without a byte order mark, a UTF-16 document still shows itself by how "<?" is spelled.
  if (body.starts_with(std::string_view("<\0?\0", 4)))
    return fromUtf16(body, false);
  if (body.starts_with(std::string_view("\0<\0?", 4)))
    return fromUtf16(body, true);
  auto declared = encodingOfLabel(encodingOfDeclaration(body)).value_or("UTF-8");
  // A declaration that could be read byte by byte is not in UTF-16, whatever it says.
  if (declared == "UTF-16LE" || declared == "UTF-16BE")
    declared = "UTF-8";
  return decodedAs(declared, body);
}

} // namespace kalvoro
