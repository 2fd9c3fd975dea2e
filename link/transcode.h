// SPDX-License-Identifier: MIT
// Multi-byte legacy encodings to UTF-16, through the converter the system offers (iconv, or Windows'
// code pages).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// Decodes bytes in a multi-byte legacy encoding (gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS or
/// EUC-KR, as encodingOfLabel names them). A sequence the encoding does not define becomes U+FFFD.
/// Nothing when this system cannot convert that encoding.
std::optional<std::u16string> legacyToUtf16(std::string_view bytes, std::string_view encoding);

} // namespace kalvoro
