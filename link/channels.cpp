// SPDX-License-Identifier: MIT
#include "link/channels.h"

#include "link/number.h"

namespace kalvoro {

std::u16string controlName(const ChannelGroup& group, const ChannelField& field, int n) {
  std::u16string name(group.controlPrefix);
  name += field.element;
  name += toDecimal(n);
  return name;
}

} // namespace kalvoro
