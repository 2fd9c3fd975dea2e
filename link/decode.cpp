// SPDX-License-Identifier: MIT
// Turning the bytes of the module's answer into text.
#include "link/decode.h"

#include "link/charset.h"

#include <algorithm>

namespace kalvoro {
namespace {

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

} // namespace

std::optional<std::u16string> decodeBody(std::string_view body, std::string_view contentType) {
  if (body.starts_with("\xEF\xBB\xBF"))
    return fromUtf8(body.substr(3));
  if (body.starts_with("\xFF\xFE"))
    return decodeAs("UTF-16LE", body.substr(2));
  if (body.starts_with("\xFE\xFF"))
    return decodeAs("UTF-16BE", body.substr(2));

  if (const auto labelled = encodingOfLabel(charsetOfContentType(contentType)))
    return decodeAs(*labelled, body);
  // Without a byte order mark, a UTF-16 document still shows itself by how "<?" is spelled.
  if (body.starts_with(std::string_view("<\0?\0", 4)))
    return decodeAs("UTF-16LE", body);
  if (body.starts_with(std::string_view("\0<\0?", 4)))
    return decodeAs("UTF-16BE", body);
  auto declared = encodingOfLabel(encodingOfDeclaration(body)).value_or("UTF-8");
  // A declaration that could be read byte by byte is not in UTF-16, whatever it says.
  if (declared == "UTF-16LE" || declared == "UTF-16BE")
    declared = "UTF-8";
  return decodeAs(declared, body);
}

} // namespace kalvoro
