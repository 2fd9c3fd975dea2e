// SPDX-License-Identifier: MIT
// The status line texts that the exchange and the scan write.
#pragma once

#include <string_view>

namespace kalvoro {

inline constexpr std::u16string_view kStatusSuccess = u"Success";
inline constexpr std::u16string_view kStatusError = u"Error";

} // namespace kalvoro
