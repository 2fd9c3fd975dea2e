// SPDX-License-Identifier: MIT
// Turning the bytes of the module's answer into text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// Decodes a response body as a browser does. The encoding is taken from a byte order mark, else from
/// the charset of the Content-Type, else from the XML declaration, else UTF-8; a label that names no
/// encoding is passed over. Malformed sequences become U+FFFD.
std::u16string decodeBody(std::string_view body, std::string_view contentType);

/// Decodes bytes with the WHATWG Encoding Standard's decoder of `encoding`, named as encodingOfLabel
/// names it; no byte order mark is looked for. Nothing for a name that is none of the standard's.
std::optional<std::u16string> decodeAs(std::string_view encoding, std::string_view bytes);

/// UTF-8 to UTF-16, each maximal malformed subsequence replaced by U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

} // namespace kalvoro
