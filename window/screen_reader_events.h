// SPDX-License-Identifier: MIT
// The window's own handling of accessibility events before Qt delivers them to screen readers.
#pragma once

namespace accessibility {

/// Has every accessibility event pass the window's handler before Qt delivers it: a password box reports
/// its typing, pasting and deleting with the mask, never the characters, and an edit box tells its
/// selection and caret only once screen readers know it has the focus. Once per program, as install does.
void installUpdateHandler();

} // namespace accessibility
