// SPDX-License-Identifier: MIT
// The status document scan: walks the module's answer and reads every channel's fields.
#pragma once

#include "link/module_state.h"
#include "link/status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// The scan counts document positions from 1 in a signed 16-bit number: a field whose value would
/// start at a position beyond this one fails the scan.
inline constexpr std::size_t kMaxScanPosition = 32767;

/// What the scan read, and why it stopped before the end, if it did.
struct Scanned {
  /// The fields read before any failure; the rest are empty.
  ModuleState state;
  /// What is wrong with the document: one of the scan's kinds of failure.
  std::optional<Failure> failure;
};

/// Reads the 34 channels of the status document, in the order of the groups digital inputs, analog
/// inputs, outputs, PWM, each field taken from inside its channel's element, and stops at the first
/// field it cannot read.
Scanned scan(std::u16string_view document);

} // namespace kalvoro
