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
/// groups digital inputs, analog inputs, outputs, PWM, each field taken from inside its channel's
/// element. On any failure the status becomes "Error", with what is wrong with the document as its
/// reason, and the controls written so far keep their new contents. Always leaves userClick true.
void updateValues(WindowOperations& window, std::u16string_view sourceString);

} // namespace kalvoro
