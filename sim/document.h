// SPDX-License-Identifier: MIT
// The module's status document as it writes it: channel elements of fields, each with its text.
// Written by the simulator's own code, not from the client's channel table.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kalvoro::sim {

/// One channel's element: its name ("Output5") and its fields, each a tag and its text, in order.
struct ChannelElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;
};

/// The status document of the channels, in their order; "<", ">" and "&" in a text are written as XML
/// escapes them, so that any text reads back as it is.
std::string statusDocument(const std::vector<ChannelElement>& channels);

} // namespace kalvoro::sim
