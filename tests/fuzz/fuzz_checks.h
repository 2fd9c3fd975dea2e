// SPDX-License-Identifier: MIT
// What must hold after any scan, whatever the document: checked by both fuzz targets.
#pragma once

#include "link/channels.h"
#include "link/scan.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kalvoro::test {

// Whether each field was read, in the order the scan reads them.
inline std::vector<bool> fieldsRead(const ModuleState& state) {
  std::vector<bool> read;
  forEachField(state, [&read](const auto&, int, const auto&, const auto& value) { read.push_back(value.has_value()); });
  return read;
}

// A scan reads every field or stops at a failure, which names its channel; what it read is the fields
// before it, none after.
inline void scanAndCheck(std::u16string_view document) {
  const Scanned scanned = scan(document);
  const std::vector<bool> read = fieldsRead(scanned.state);
  const auto firstUnread = std::find(read.begin(), read.end(), false);
  const bool holds = std::none_of(firstUnread, read.end(), [](bool r) { return r; }) &&
                     scanned.failure.has_value() == (firstUnread != read.end()) &&
                     (!scanned.failure || !scanned.failure->channel.empty());
  if (!holds)
    std::abort();
}

} // namespace kalvoro::test
