// SPDX-License-Identifier: MIT
// What must hold after any scan, whatever the document: checked by both fuzz targets.
#pragma once

#include "link/scan.h"
#include "link/status.h"
#include "tests/recording_window.h"

#include <cstdlib>

namespace kalvoro::test {

inline void scanAndCheck(std::u16string_view document) {
  RecordingWindow window;
  window.userClickFlag = false;
  updateValues(window, document);
  const bool failed = !window.statuses.empty();
  const bool holds = window.refusedWrites == 0 && window.userClickFlag && window.statuses.size() <= 1 &&
                     (!failed || window.status() == kStatusError) &&
                     (failed ? window.writtenControls.size() < 84 : window.writtenControls.size() == 84);
  if (!holds)
    std::abort();
}

} // namespace kalvoro::test
