// SPDX-License-Identifier: MIT
// Fuzz target: decoding a body with its Content-Type, then scanning what it decodes to; and the same
// body through every decoder. The input's first line is the Content-Type, the rest the body.
#include "link/decode.h"
#include "link/encoding_tables.h"
#include "tests/fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isLeadingSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool pairsEverySurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isLeadingSurrogate(text[i]) && i + 1 < text.size() && isSurrogate(text[i + 1]) &&
        !isLeadingSurrogate(text[i + 1]))
      ++i;
    else if (isSurrogate(text[i]))
      return false;
  }
  return true;
}

// What any decoder's text must be: no surrogate without its other half, and no more UTF-16 units than
// bytes, since every character and every error takes at least one byte and none more units than bytes.
void checkDecoded(std::u16string_view text, std::string_view bytes) {
  if (text.size() > bytes.size() || !pairsEverySurrogate(text))
    std::abort();
}

// In an encoding that keeps ASCII where it stands, no trail byte is a '<' or a '>', so every one of
// them comes out as itself, however broken the bytes around it: the tags survive.
void checkTagsKept(std::string_view encoding, std::u16string_view text, std::string_view bytes) {
  if (encoding.starts_with("UTF-16") || encoding == "ISO-2022-JP" || encoding == "replacement")
    return;
  for (const char c : {'<', '>'})
    if (std::count(text.begin(), text.end(), static_cast<char16_t>(c)) != std::count(bytes.begin(), bytes.end(), c))
      std::abort();
}

// The single-byte encodings share one decoder, a table look-up that keeps no state.
bool isSingleByte(std::string_view encoding) {
  return std::any_of(kalvoro::kSingleByteIndexes.begin(), kalvoro::kSingleByteIndexes.end(),
                     [encoding](const kalvoro::SingleByteIndex& index) { return index.encoding == encoding; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view contentType =
      newline == std::string_view::npos ? std::string_view{} : input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);
  const std::u16string text = kalvoro::decodeBody(body, contentType);
  checkDecoded(text, body);
  kalvoro::test::scanAndCheck(text);

  // Every decoder once (gbk's is gb18030's), which keeps the target fast enough to explore.
  for (const kalvoro::EncodingLabels& encoding : kalvoro::kEncodingLabels) {
    if (isSingleByte(encoding.encoding) || encoding.encoding == "GBK")
      continue;
    const auto decoded = kalvoro::decodeAs(encoding.encoding, body);
    if (!decoded)
      std::abort();
    checkDecoded(*decoded, body);
    checkTagsKept(encoding.encoding, *decoded, body);
    if (encoding.encoding == "replacement" && decoded->size() != (body.empty() ? 0u : 1u))
      std::abort();
  }
  return 0;
}
