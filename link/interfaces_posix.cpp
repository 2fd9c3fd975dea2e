// SPDX-License-Identifier: MIT
// The computer's network interfaces, by their names.
#include "link/interfaces.h"

#include "link/url.h"

#include <net/if.h>

namespace kalvoro {

std::optional<unsigned long> interfaceIndex(std::u16string_view name) {
  const unsigned int index = if_nametoindex(toUtf8(name).c_str());
  if (index == 0)
    return std::nullopt;
  return index;
}

} // namespace kalvoro
