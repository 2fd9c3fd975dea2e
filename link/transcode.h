// SPDX-License-Identifier: MIT
// Legacy encodings to UTF-16, through the converter the system offers (iconv, or Windows' code pages).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// Decodes bytes in a legacy encoding, named as encodingOfLabel names it (not UTF-8, UTF-16 or
/// x-user-defined). A byte the encoding does not define becomes U+FFFD. Nothing when this system
/// cannot convert that encoding.
std::optional<std::u16string> legacyToUtf16(std::string_view bytes, std::string_view encoding);

} // namespace kalvoro
