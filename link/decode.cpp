// SPDX-License-Identifier: MIT
// Turning the bytes of the module's answer into text.
#include "link/decode.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace kalvoro {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

enum class Encoding { Utf8, Utf16LE, Utf16BE, Other };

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

// Labels reach iconv_open only in this plain form.
bool isPlainLabel(std::string_view label) {
  return !label.empty() && label.size() <= 40 && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
  });
}

std::optional<std::u16string> throughIconv(std::string_view bytes, const std::string& label) {
  if (!isPlainLabel(label))
    return std::nullopt;
  const iconv_t converter = iconv_open("UTF-16LE", label.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);

  std::string utf16(4 * bytes.size() + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = utf16.data();
  std::size_t outLeft = utf16.size();
  auto appendReplacement = [&] {
    *out++ = static_cast<char>(0xFD);
    *out++ = static_cast<char>(0xFF);
    outLeft -= 2;
  };
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
      break;
    if (errno == EILSEQ) {
      appendReplacement();
      ++in;
      --inLeft;
    } else if (errno == EINVAL) {
      appendReplacement();
      break;
    } else {
      return std::nullopt;
    }
  }
  utf16.resize(utf16.size() - outLeft);
  return fromUtf16(utf16, false);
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

  std::string label = lowered(charsetOfContentType(contentType));
  if (label.empty()) {
    // Without a byte order mark, a UTF-16 document still shows itself by how "<?" is spelled.
    if (body.starts_with(std::string_view("<\0?\0", 4)))
      return fromUtf16(body, false);
    if (body.starts_with(std::string_view("\0<\0?", 4)))
      return fromUtf16(body, true);
    label = lowered(encodingOfDeclaration(body));
  }
  if (label.empty() || label == "utf-8" || label == "utf8")
    return fromUtf8(body);
  if (label == "utf-16le")
    return fromUtf16(body, false);
  if (label == "utf-16be")
    return fromUtf16(body, true);
  if (label == "utf-16")
    return fromUtf16(body, !body.starts_with(std::string_view("<\0", 2)));
  return throughIconv(body, label);
}

} // namespace kalvoro
