// SPDX-License-Identifier: MIT
// The text the operator reads of a failure: its kind's text with the detail put in.
#include "link/status.h"

#include "link/number.h"

#include <algorithm>
#include <iterator>

namespace kalvoro {
namespace {

static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(kReasonTexts); ++i)
        if (kReasonTexts[i].kind != static_cast<FailureKind>(i))
          return false;
      return true;
    }(),
    "kReasonTexts must list the kinds in the order of FailureKind");

// "5 s", or "0.5 s" for a limit that is no whole number of seconds.
std::u16string seconds(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  std::u16string text = toDecimal(static_cast<int>(ms / 1000));
  if (ms % 1000 != 0) {
    std::u16string fraction = toDecimal(static_cast<int>(ms % 1000 + 1000)).substr(1);
    while (fraction.back() == u'0')
      fraction.pop_back();
    text += u'.' + fraction;
  }
  return text + u" s";
}

struct Placeholder {
  std::u16string_view name;
  std::u16string (*value)(const Failure& failure);
};

constexpr Placeholder kPlaceholders[] = {
    {u"{interface}", [](const Failure& failure) { return failure.interfaceName; }},
    {u"{limit}", [](const Failure& failure) { return seconds(failure.limit); }},
    {u"{status}", [](const Failure& failure) { return toDecimal(failure.httpStatus); }},
    {u"{channel}", [](const Failure& failure) { return failure.channel; }},
    {u"{field}", [](const Failure& failure) { return failure.field; }},
};

} // namespace

std::u16string reasonText(const Failure& failure) {
  const std::u16string_view pattern = kReasonTexts[static_cast<std::size_t>(failure.kind)].text;
  std::u16string text;
  // One pass from left to right, so that nothing a detail holds is taken for a placeholder.
  for (std::size_t at = 0; at < pattern.size();) {
    const std::u16string_view rest = pattern.substr(at);
    const auto* placeholder = std::find_if(std::begin(kPlaceholders), std::end(kPlaceholders),
                                           [rest](const Placeholder& p) { return rest.starts_with(p.name); });
    if (placeholder == std::end(kPlaceholders)) {
      text += pattern[at++];
      continue;
    }
    text += placeholder->value(failure);
    at += placeholder->name.size();
  }
  return text;
}

} // namespace kalvoro
