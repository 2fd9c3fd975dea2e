// SPDX-License-Identifier: MIT
// Charset labels, resolved to encodings as browsers resolve them.
#pragma once

#include <optional>
#include <string_view>

namespace kalvoro {

/// The encoding a charset label names, by its canonical name ("windows-1252" for "Latin1"): ASCII
/// whitespace around the label and ASCII case are ignored. Nothing for a label that names no
/// encoding.
std::optional<std::string_view> encodingOfLabel(std::string_view label);

} // namespace kalvoro
