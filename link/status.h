// SPDX-License-Identifier: MIT
// The status line texts that the exchange and the scan write, and the reasons an Error gives.
#pragma once

#include <string_view>

namespace kalvoro {

inline constexpr std::u16string_view kStatusSuccess = u"Success";
inline constexpr std::u16string_view kStatusError = u"Error";

/// Why a command ended in Error, told to whoever asks the status line; some are followed by what they
/// name (a time, an HTTP status, a tag).
namespace reason {
inline constexpr std::u16string_view kInvalidSettings = u"the address or port is not valid";
inline constexpr std::u16string_view kNameNotFound = u"the name was not found";
inline constexpr std::u16string_view kNoConnection = u"no connection";
inline constexpr std::u16string_view kRefused = u"no connection: refused or unreachable";
inline constexpr std::u16string_view kNoConnectionWithin = u"no connection within ";
inline constexpr std::u16string_view kNoAnswerWithin = u"no complete answer within ";
inline constexpr std::u16string_view kAnswerCut = u"no complete answer: the connection ended early";
inline constexpr std::u16string_view kHttpStatus = u"not a success but HTTP status ";
inline constexpr std::u16string_view kTooLarge = u"an answer over 1 MiB";
inline constexpr std::u16string_view kNotDecodable = u"an answer in an encoding this program cannot decode";
inline constexpr std::u16string_view kNotStatusDocument = u"not a status document: ";
} // namespace reason

} // namespace kalvoro
