// SPDX-License-Identifier: MIT
// The computer's network interfaces, by which the zone of a link-local address names one.
#include "link/interfaces.h"

#include <algorithm>

namespace kalvoro {

std::optional<unsigned long> adapterIndex(std::span<const Adapter> adapters, std::u16string_view name) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  const auto sameName = [&](std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
  };
  for (const Adapter& adapter : adapters)
    if (sameName(adapter.friendlyName, name) ||
        sameName(std::u16string(adapter.name.begin(), adapter.name.end()), name))
      return adapter.index;
  return std::nullopt;
}

} // namespace kalvoro
