// SPDX-License-Identifier: MIT
// The status document scan: plain substring searches from a moving cursor, no XML parsing.
#include "link/scan.h"

#include "link/number.h"
#include "link/status.h"

#include <optional>
#include <span>
#include <string>

namespace kalvoro {
namespace {

enum class Conversion { Text, BoxState };

struct Field {
  std::u16string_view tag;
  std::u16string_view control;
  std::u16string_view property;
  Conversion conversion = Conversion::Text;
};

struct Group {
  std::u16string_view key;
  int channels;
  std::span<const Field> fields;
};

constexpr Field kDigitalInputFields[] = {
    {u"Name>", u"diName", u"Caption"},
    {u"Value>", u"diValue", u"Caption"},
    {u"Count>", u"diCount", u"Caption"},
};
constexpr Field kAnalogInputFields[] = {
    {u"Name>", u"aiName", u"Caption"},
    {u"Value>", u"aiValue", u"Caption"},
    {u"Measure>", u"aiMeasure", u"Caption"},
};
constexpr Field kOutputFields[] = {
    {u"Name>", u"doName", u"Caption"},
    {u"Value>", u"doValue", u"value", Conversion::BoxState},
};
constexpr Field kPwmFields[] = {
    {u"Name>", u"pwmName", u"Caption"},
    {u"Value>", u"pwmValue", u"Text"},
};

constexpr Group kGroups[] = {
    {u"DigitalInput", 8, kDigitalInputFields},
    {u"AnalogInput", 8, kAnalogInputFields},
    {u"Output", 16, kOutputFields},
    {u"PWM", 2, kPwmFields},
};

constexpr std::u16string_view kValueEnd = u"</";

// The 1-based position just after the first occurrence of pattern at or after start. A pattern that
// is not there fails the scan: going on from an early position would show another channel's fields.
std::optional<std::size_t> positionAfter(std::u16string_view document, std::size_t start, std::u16string_view pattern) {
  if (start > document.size())
    return std::nullopt;
  const std::size_t found = document.find(pattern, start - 1);
  if (found == std::u16string_view::npos)
    return std::nullopt;
  const std::size_t q = found + 1 + pattern.size();
  if (q > kMaxScanPosition)
    return std::nullopt;
  return q;
}

// The box takes only the states 0 (unticked) and 1 (ticked).
std::optional<int> boxState(std::u16string_view text) {
  const auto number = toInt16(text);
  if (!number || (*number != 0 && *number != 1))
    return std::nullopt;
  return *number;
}

bool writeField(WindowOperations& window, const Field& field, std::u16string_view index, std::u16string_view value) {
  std::u16string control(field.control);
  control += index;
  if (field.conversion == Conversion::Text)
    return window.setControlProperty(control, field.property, value);
  const auto state = boxState(value);
  return state && window.setControlProperty(control, field.property, *state);
}

bool scanDocument(WindowOperations& window, std::u16string_view document) {
  for (const Group& group : kGroups) {
    std::size_t cursor = 1;
    for (int n = 1; n <= group.channels; ++n) {
      const std::u16string index = toDecimal(n);
      std::u16string key(group.key);
      key += index;
      auto q = positionAfter(document, cursor, key);
      if (!q)
        return false;
      for (const Field& field : group.fields) {
        q = positionAfter(document, *q, field.tag);
        if (!q)
          return false;
        const std::u16string_view rest = *q <= document.size() ? document.substr(*q - 1) : std::u16string_view{};
        const std::size_t end = rest.find(kValueEnd);
        if (end == std::u16string_view::npos || !writeField(window, field, index, rest.substr(0, end)))
          return false;
      }
      cursor = *q;
    }
  }
  return true;
}

} // namespace

void updateValues(WindowOperations& window, std::u16string_view sourceString) {
  if (!scanDocument(window, sourceString))
    window.setStatus(kStatusError);
  window.setUserClick(true);
}

} // namespace kalvoro
