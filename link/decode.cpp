// SPDX-License-Identifier: MIT
// Turning the bytes of the module's answer into text.
#include "link/decode.h"

#include "link/charset.h"

#include <algorithm>
#include <optional>

namespace kalvoro {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isHttpWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isHttpToken(std::string_view text) {
  constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kTokenPunctuation.find(c) != std::string_view::npos;
  });
}

bool isQuotedStringText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

std::string_view withoutTrailingWhitespace(std::string_view text) {
  while (!text.empty() && isHttpWhitespace(text.back()))
    text.remove_suffix(1);
  return text;
}

// Takes from the front of `text` everything up to the first of `stops`.
std::string_view takeUntil(std::string_view& text, std::string_view stops) {
  const std::string_view taken = text.substr(0, text.find_first_of(stops));
  text.remove_prefix(taken.size());
  return taken;
}

// A quoted string at the front of `text`, which starts with '"', unescaped; an unterminated one runs
// to the end.
std::string takeQuoted(std::string_view& text) {
  std::string value;
  text.remove_prefix(1);
  while (true) {
    value += takeUntil(text, "\"\\");
    if (text.empty())
      return value;
    const char quoteOrBackslash = text.front();
    text.remove_prefix(1);
    if (quoteOrBackslash == '"')
      return value;
    if (text.empty())
      return value + '\\';
    value += text.front();
    text.remove_prefix(1);
  }
}

// The charset parameter of a Content-Type value such as `text/xml; charset="windows-1251"`, read as
// the MIME Sniffing Standard parses a MIME type: nothing when the type does not parse, the first
// charset parameter when it does.
std::string charsetOfContentType(std::string_view contentType) {
  while (!contentType.empty() && isHttpWhitespace(contentType.front()))
    contentType.remove_prefix(1);
  std::string_view rest = withoutTrailingWhitespace(contentType);
  if (!isHttpToken(takeUntil(rest, "/")) || rest.empty())
    return {};
  rest.remove_prefix(1);
  if (!isHttpToken(withoutTrailingWhitespace(takeUntil(rest, ";"))))
    return {};
  while (!rest.empty()) {
    rest.remove_prefix(1); // the ';'
    while (!rest.empty() && isHttpWhitespace(rest.front()))
      rest.remove_prefix(1);
    const std::string_view name = takeUntil(rest, ";=");
    if (rest.empty())
      break;
    if (rest.front() == ';')
      continue;
    rest.remove_prefix(1); // the '='
    if (rest.empty())
      break;
    std::string value;
    if (rest.front() == '"') {
      value = takeQuoted(rest);
      takeUntil(rest, ";");
    } else {
      value = withoutTrailingWhitespace(takeUntil(rest, ";"));
      if (value.empty())
        continue;
    }
    std::string lowerName(name);
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), lowerAscii);
    // Only the first parameter of a name counts, and only one whose name and value are well-formed.
    if (lowerName == "charset" && isHttpToken(name) && isQuotedStringText(value))
      return value;
  }
  return {};
}

// Reads the XML declaration's grammar from the front of a text.
class DeclarationReader {
public:
  explicit DeclarationReader(std::string_view text) : rest_(text) {}

  bool literal(std::string_view text) {
    if (!rest_.starts_with(text))
      return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  // S: one or more white space characters; whether there was any.
  bool space() {
    const std::size_t before = rest_.size();
    while (!rest_.empty() &&
           (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\r' || rest_.front() == '\n'))
      rest_.remove_prefix(1);
    return rest_.size() < before;
  }
  // Eq and a quoted value: S? '=' S? then '"' ... '"' or "'" ... "'".
  std::optional<std::string_view> attributeValue() {
    space();
    if (!literal("="))
      return std::nullopt;
    space();
    if (rest_.empty() || (rest_.front() != '"' && rest_.front() != '\''))
      return std::nullopt;
    const std::size_t close = rest_.find(rest_.front(), 1);
    if (close == std::string_view::npos)
      return std::nullopt;
    const std::string_view value = rest_.substr(1, close - 1);
    rest_.remove_prefix(close + 1);
    return value;
  }

private:
  std::string_view rest_;
};

bool isVersionNumber(std::string_view version) {
  return version.size() > 2 && version.starts_with("1.") &&
         std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isEncodingName(std::string_view name) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !name.empty() && isLetter(name.front()) && std::all_of(name.begin(), name.end(), [&](char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// The encoding of the XML declaration at the very start of the body, as the XML grammar has it:
// '<?xml' S 'version' Eq value, then S 'encoding' Eq value, S 'standalone' Eq value, S? '?>'. Anything
// else is no declaration, and names no encoding.
std::string encodingOfDeclaration(std::string_view body) {
  DeclarationReader reader(body);
  if (!reader.literal("<?xml") || !reader.space() || !reader.literal("version"))
    return {};
  const auto version = reader.attributeValue();
  if (!version || !isVersionNumber(*version))
    return {};
  std::string_view encoding;
  bool spaced = reader.space();
  if (spaced && reader.literal("encoding")) {
    const auto name = reader.attributeValue();
    if (!name || !isEncodingName(*name))
      return {};
    encoding = *name;
    spaced = reader.space();
  }
  if (spaced && reader.literal("standalone")) {
    const auto standalone = reader.attributeValue();
    if (!standalone || (*standalone != "yes" && *standalone != "no"))
      return {};
    reader.space();
  }
  return reader.literal("?>") ? std::string(encoding) : std::string();
}

// Every encoding that a label names has its decoder here, as the decode tests check; so have the ones
// named below.
std::u16string decoded(std::string_view encoding, std::string_view bytes) {
  return decodeAs(encoding, bytes).value_or(std::u16string());
}

} // namespace

std::u16string decodeBody(std::string_view body, std::string_view contentType) {
  if (body.starts_with("\xEF\xBB\xBF"))
    return fromUtf8(body.substr(3));
  if (body.starts_with("\xFF\xFE"))
    return decoded("UTF-16LE", body.substr(2));
  if (body.starts_with("\xFE\xFF"))
    return decoded("UTF-16BE", body.substr(2));

  if (const auto labelled = encodingOfLabel(charsetOfContentType(contentType)))
    return decoded(*labelled, body);
  // Without a byte order mark, a UTF-16 document still shows itself by how "<?" is spelled.
  if (body.starts_with(std::string_view("<\0?\0", 4)))
    return decoded("UTF-16LE", body);
  if (body.starts_with(std::string_view("\0<\0?", 4)))
    return decoded("UTF-16BE", body);
  auto declared = encodingOfLabel(encodingOfDeclaration(body)).value_or("UTF-8");
  // A declaration that could be read byte by byte is not in UTF-16, whatever it says.
  if (declared == "UTF-16LE" || declared == "UTF-16BE")
    declared = "UTF-8";
  return decoded(declared, body);
}

} // namespace kalvoro
