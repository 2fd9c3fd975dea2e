// SPDX-License-Identifier: MIT
#include "link/channels.h"

#include "link/number.h"

namespace kalvoro {

std::optional<bool> outputState(std::u16string_view text) {
  const auto number = toInt16(text);
  if (!number || (*number != 0 && *number != 1))
    return std::nullopt;
  return *number == 1;
}

} // namespace kalvoro
