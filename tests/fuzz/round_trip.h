// SPDX-License-Identifier: MIT
// The round trip of a module state: texts drawn from the keys, the tags and pieces of them, written by
// the simulator's writer and read back by the scan, which must return exactly those texts.
#pragma once

#include "link/channels.h"
#include "link/decode.h"
#include "link/scan.h"
#include "link/url.h"
#include "sim/document.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kalvoro::test {

// What a module's text is made of here: what the scan looks for, and what XML gives a meaning.
inline constexpr std::string_view kTextFragments[] = {
    "PWM1",
    "PWM2",
    "Output1",
    "Output10",
    "Output16",
    "DigitalInput1",
    "DigitalInput8",
    "AnalogInput1",
    "Name>",
    "Value>",
    "Count>",
    "Measure>",
    "<Name>",
    "</Value>",
    "</",
    "<",
    ">",
    "/>",
    "&",
    "&amp;",
    "&lt;",
    "&gt;",
    "&quot;",
    "&#x41;",
    "&#65;",
    "&#0;",
    "&nbsp;",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "\"",
    "'",
    " ",
    "a",
    "Z",
    "7",
    "\xC3\xA9",
};

struct RoundTrip {
  ModuleState state;                        // what the module reports
  std::vector<sim::ChannelElement> written; // how the writer is given it, channels in any order
};

/// A state whose texts and channel order `next()` (any number, one at a time) chooses.
template <typename Next> RoundTrip generatedRoundTrip(Next&& next) {
  RoundTrip trip;
  for (const ChannelGroup& group : kChannelGroups)
    for (int n = 1; n <= group.channels; ++n) {
      sim::ChannelElement& channel =
          trip.written.emplace_back(sim::ChannelElement{toUtf8(group.element) + std::to_string(n), {}});
      for (const ChannelField& field : group.fields) {
        std::string text;
        if (std::holds_alternative<const std::optional<bool>*>(field.read(trip.state, n))) {
          text = next() % 2 ? "1" : "0";
        } else {
          for (unsigned pieces = next() % 6; pieces > 0; --pieces)
            text += kTextFragments[next() % std::size(kTextFragments)];
        }
        field.store(trip.state, n, fromUtf8(text));
        channel.fields.emplace_back(toUtf8(field.element), text);
      }
    }
  for (std::size_t i = trip.written.size() - 1; i > 0; --i)
    std::swap(trip.written[i], trip.written[next() % (i + 1)]);
  return trip;
}

/// Whether the scan reads the written document back as the state.
inline bool readsBack(const RoundTrip& trip) {
  const Scanned scanned = scan(fromUtf8(sim::statusDocument(trip.written)));
  return !scanned.failure && scanned.state == trip.state;
}

} // namespace kalvoro::test
