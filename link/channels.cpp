// SPDX-License-Identifier: MIT
#include "link/channels.h"

#include "link/number.h"

namespace kalvoro {

std::u16string controlNamePrefix(const ChannelGroup& group, const ChannelField& field) {
  std::u16string prefix(group.controlPrefix);
  prefix += field.element;
  return prefix;
}

std::u16string controlName(const ChannelGroup& group, const ChannelField& field, int n) {
  return controlNamePrefix(group, field) + toDecimal(n);
}

} // namespace kalvoro
