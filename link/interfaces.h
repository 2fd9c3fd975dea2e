// SPDX-License-Identifier: MIT
// The computer's network interfaces, by which the zone of a link-local address names one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvoro {

/// The number of the interface that `name` names on this computer: its name ("eth0") on Linux, its
/// adapter's friendly name ("Ethernet") or adapter name on Windows. Nothing when there is none.
std::optional<unsigned long> interfaceIndex(std::u16string_view name);

/// A network adapter as Windows lists it.
struct Adapter {
  std::u16string friendlyName; // "Wi-Fi", as ipconfig and the settings show it
  std::string name;            // "{4D36E972-E325-11CE-BFC1-08002BE10318}"
  unsigned long index;         // the interface's number, that a zone may give instead
};

/// The number of the adapter that `name` names by its friendly name (ASCII case aside) or its adapter
/// name, the first that does; nothing when none does.
std::optional<unsigned long> adapterIndex(std::span<const Adapter> adapters, std::u16string_view name);

} // namespace kalvoro
