// SPDX-License-Identifier: MIT
// The status line's texts, and why a command ended in Error: each failure's kind, its detail and the
// text the operator reads of it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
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

/// Why a command got no status document (the exchange's kinds), or why its answer is none (the scan's).
enum class FailureKind {
  InvalidAddress,
  InvalidPort,
  NoInterface, // the zone of a link-local address names none
  NameNotFound,
  NoConnection, // for another reason than the kinds that follow
  Refused,
  NoConnectionWithin,
  NoAnswerWithin,
  AnswerCut,
  NotHttp,
  PasswordRefused,
  HttpStatus, // another than a success or 401
  TooLarge,
  Abandoned,
  ChannelMissing,
  ChannelEndMissing,
  FieldMissing,
  FieldEndMissing,
  FieldTooFar,  // its value would start beyond the scan's last position
  NotABoxState, // an output's value that is neither 0 nor 1
};

/// A failure's kind and what its text names; a kind that names nothing leaves the details empty.
struct Failure {
  FailureKind kind;
  std::u16string interfaceName = {};    // NoInterface
  std::chrono::milliseconds limit = {}; // NoConnectionWithin, NoAnswerWithin
  int httpStatus = 0;                   // HttpStatus
  std::u16string channel = {};          // the scan's kinds: the channel's element, "Output5"
  std::u16string field = {};            // the field kinds: the field's element, "Value"
  bool operator==(const Failure&) const = default;
};

struct ReasonText {
  FailureKind kind;
  std::u16string_view text;
};

/// What the status line tells of each kind, in the order of FailureKind. The detail goes in for
/// {interface}, {limit} (in seconds), {status}, {channel} and {field}.
inline constexpr ReasonText kReasonTexts[] = {
    {FailureKind::InvalidAddress, u"the address is not valid"},
    {FailureKind::InvalidPort, u"the port is not valid"},
    {FailureKind::NoInterface, u"no interface named {interface}"},
    {FailureKind::NameNotFound, u"the name was not found"},
    {FailureKind::NoConnection, u"no connection"},
    {FailureKind::Refused, u"no connection: refused or unreachable"},
    {FailureKind::NoConnectionWithin, u"no connection within {limit}"},
    {FailureKind::NoAnswerWithin, u"no complete answer within {limit}"},
    {FailureKind::AnswerCut, u"no complete answer: the connection ended early"},
    {FailureKind::NotHttp, u"not an HTTP answer"},
    {FailureKind::PasswordRefused, u"the module refused the password"},
    {FailureKind::HttpStatus, u"not a success but HTTP status {status}"},
    {FailureKind::TooLarge, u"an answer over 1 MiB"},
    {FailureKind::Abandoned, u"abandoned before the answer"},
    {FailureKind::ChannelMissing, u"not a status document: <{channel}> is missing"},
    {FailureKind::ChannelEndMissing, u"not a status document: </{channel}> is missing"},
    {FailureKind::FieldMissing, u"not a status document: <{field}> of <{channel}> is missing"},
    {FailureKind::FieldEndMissing, u"not a status document: </{field}> of <{channel}> is missing"},
    {FailureKind::FieldTooFar, u"not a status document: <{field}> of <{channel}> stands beyond the 32767th character"},
    {FailureKind::NotABoxState, u"not a status document: <{field}> of <{channel}> is not 0 or 1"},
};

/// The text of a failure, as the status line's Error tells it.
std::u16string reasonText(const Failure& failure);

} // namespace kalvoro
