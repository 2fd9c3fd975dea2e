// SPDX-License-Identifier: MIT
// The status line's texts, and the reasons an Error gives.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kalvoro {

enum class Status {
  Connecting,  // while an output switch or a Refresh waits for the module
  Updating,    // while the PWM values go to the module
  Success,     // the module answered
  Error,       // no answer, or one that is no status document
  EmptyFields, // a PWM value is missing
  NotWhole,    // after a PWM channel's name: its value is no whole number
  OutOfRange,  // after a PWM channel's name: its value is outside 0..1023
};

inline constexpr std::array<std::u16string_view, 7> kStatusTexts = {
    u"Connecting...",
    u"Updating...",
    u"Success",
    u"Error",
    u"Empty field(s).",
    u" Value Should be a Whole Number",
    u" Value Should be Between 0 and 1023",
};

constexpr std::u16string_view statusText(Status status) { return kStatusTexts[static_cast<std::size_t>(status)]; }

/// Why a command ended in Error, told to whoever asks the status line; some are followed by what they
/// name (a time, an HTTP status, a tag).
namespace reason {
inline constexpr std::u16string_view kInvalidAddress = u"the address is not valid";
inline constexpr std::u16string_view kInvalidPort = u"the port is not valid";
inline constexpr std::u16string_view kNoInterface = u"no interface named ";
inline constexpr std::u16string_view kNameNotFound = u"the name was not found";
inline constexpr std::u16string_view kNoConnection = u"no connection";
inline constexpr std::u16string_view kRefused = u"no connection: refused or unreachable";
inline constexpr std::u16string_view kNoConnectionWithin = u"no connection within ";
inline constexpr std::u16string_view kNoAnswerWithin = u"no complete answer within ";
inline constexpr std::u16string_view kAnswerCut = u"no complete answer: the connection ended early";
inline constexpr std::u16string_view kNotHttp = u"not an HTTP answer";
inline constexpr std::u16string_view kPasswordRefused = u"the module refused the password";
inline constexpr std::u16string_view kHttpStatus = u"not a success but HTTP status ";
inline constexpr std::u16string_view kTooLarge = u"an answer over 1 MiB";
inline constexpr std::u16string_view kNotDecodable = u"an answer in an encoding this program cannot decode";
inline constexpr std::u16string_view kNotStatusDocument = u"not a status document: ";
inline constexpr std::u16string_view kAbandoned = u"abandoned before the answer";
} // namespace reason

} // namespace kalvoro
