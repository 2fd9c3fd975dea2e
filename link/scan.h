// SPDX-License-Identifier: MIT
// The status document scan: walks the module's answer and writes every channel's fields into the window.
#pragma once

#include "link/window_operations.h"

#include <string_view>

namespace kalvoro {

/// The scan counts document positions from 1 in a signed 16-bit number: a field whose value would
/// start at a position beyond this one fails the scan.
inline constexpr std::size_t kMaxScanPosition = 32767;

/// Writes the 34 channels of the status document into the window's controls, in the order of the
/// groups digital inputs, analog inputs, outputs, PWM. On any failure the status becomes "Error"
/// and the controls written so far keep their new contents. Always leaves userClick true.
void updateValues(WindowOperations& window, std::u16string_view sourceString);

} // namespace kalvoro
