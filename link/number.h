// SPDX-License-Identifier: MIT
// Whole numbers as the module and the operator write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// An optional '-' followed by decimal digits, within -32768..32767; nothing else converts.
std::optional<std::int16_t> toInt16(std::u16string_view text);

/// A non-negative number in decimal without leading zeros, as channel indices are written.
std::u16string toDecimal(int n);

} // namespace kalvoro
