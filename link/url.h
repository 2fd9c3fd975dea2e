// SPDX-License-Identifier: MIT
// The module's request URL, composed from the settings boxes and a command text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvoro {

/// "http://" address ":" port "/current_state.xml?pw=" password "&" command, or nothing when the
/// port is not 1..65535 or the address is not a host name, an IPv4 address in plain dotted decimal
/// or a bracketed IPv6 address (a zone id after "%25"), or is one that libcurl would read as another.
/// The password is percent-encoded so that it stays one query value; the command goes as it is.
std::optional<std::string> composeUrl(std::u16string_view address, std::u16string_view port,
                                      std::u16string_view password, std::u16string_view command);

/// Whether the port box holds a port: 1..65535 in decimal.
bool isPort(std::u16string_view port);

/// The zone id of a bracketed IPv6 address, after its "%25"; empty when it has none.
std::u16string zoneOf(std::u16string_view address);

/// The address with its zone given as the number of the interface it names, which every platform's
/// libcurl finds; as it is when it has no zone or a number; nothing when no interface has that name.
std::optional<std::u16string> withInterfaceIndex(std::u16string_view address);

/// UTF-8 form of a text; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

} // namespace kalvoro
