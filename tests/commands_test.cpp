// SPDX-License-Identifier: MIT
// The operator's commands as the module receives them, the checks before a PWM update, and the status
// line's texts, the reasons of an Error among them.
#include "link/commands.h"

#include "link/status.h"
#include "tests/documents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace kalvoro::test {
namespace {

// The window, the commands and the other tests take the texts from the table; a changed text fails here.
TEST(StatusTexts, AreTheOnesTheOperatorReads) {
  // The two texts that begin with a space are endings: pwmRequest puts the channel's name in front
  // of them, as in "Fan Value Should be a Whole Number" without its marks, so the space must stay
  // in the table.
  const std::pair<Status, std::u16string_view> texts[] = {
      {Status::Connecting, u"Connecting..."},
      {Status::Updating, u"Updating..."},
      {Status::Success, u"Success"},
      {Status::Error, u"Error"},
      {Status::EmptyFields, u"Empty field(s)."},
      {Status::NotWhole, u" Value Should be a Whole Number"},
      {Status::OutOfRange, u" Value Should be Between 0 and 1023"},
  };
  // Only the sizes are compared, so keep one row for each status. A status added to kStatusTexts
  // without a row here stops the test at this line.
  ASSERT_EQ(std::size(texts), kStatusTexts.size());
  for (const auto& [status, text] : texts)
    EXPECT_EQ(statusText(status), text);
}

// Every other test compares failures by kind and detail; the words the status line's Error gives of
// each are these.
TEST(ReasonTexts, AreTheOnesTheOperatorReads) {
  using std::chrono::milliseconds;
  // Each row sets just the details its text puts in and leaves the other members of Failure at
  // their defaults. Limits are given in milliseconds and shown in seconds, so 200 must come out as
  // 0.2 and 5005 as 5.005, with the inner zeros kept.
  const std::pair<Failure, std::u16string_view> texts[] = {
      {{.kind = FailureKind::InvalidAddress}, u"the address is not valid"},
      {{.kind = FailureKind::InvalidPort}, u"the port is not valid"},
      {{.kind = FailureKind::NoInterface, .interfaceName = u"Ethernet 2"}, u"no interface named Ethernet 2"},
      {{.kind = FailureKind::NameNotFound}, u"the name was not found"},
      {{.kind = FailureKind::NoConnection}, u"no connection"},
      {{.kind = FailureKind::Refused}, u"no connection: refused or unreachable"},
      {{.kind = FailureKind::NoConnectionWithin, .limit = milliseconds(1000)}, u"no connection within 1 s"},
      {{.kind = FailureKind::NoAnswerWithin, .limit = milliseconds(200)}, u"no complete answer within 0.2 s"},
      {{.kind = FailureKind::AnswerCut}, u"no complete answer: the connection ended early"},
      {{.kind = FailureKind::NotHttp}, u"not an HTTP answer"},
      {{.kind = FailureKind::PasswordRefused}, u"the module refused the password"},
      {{.kind = FailureKind::HttpStatus, .httpStatus = 302}, u"not a success but HTTP status 302"},
      {{.kind = FailureKind::TooLarge}, u"an answer over 1 MiB"},
      {{.kind = FailureKind::Abandoned}, u"abandoned before the answer"},
      {{.kind = FailureKind::ChannelMissing, .channel = u"DigitalInput3"},
       u"not a status document: <DigitalInput3> is missing"},
      {{.kind = FailureKind::ChannelEndMissing, .channel = u"PWM2"}, u"not a status document: </PWM2> is missing"},
      {{.kind = FailureKind::FieldMissing, .channel = u"AnalogInput1", .field = u"Value"},
       u"not a status document: <Value> of <AnalogInput1> is missing"},
      {{.kind = FailureKind::FieldEndMissing, .channel = u"DigitalInput2", .field = u"Count"},
       u"not a status document: </Count> of <DigitalInput2> is missing"},
      {{.kind = FailureKind::FieldTooFar, .channel = u"PWM2", .field = u"Name"},
       u"not a status document: <Name> of <PWM2> stands beyond the 32767th character"},
      {{.kind = FailureKind::NotABoxState, .channel = u"Output5", .field = u"Value"},
       u"not a status document: <Value> of <Output5> is not 0 or 1"},
      // A limit in seconds with no more decimals than it needs.
      {{.kind = FailureKind::NoAnswerWithin, .limit = milliseconds(10000)}, u"no complete answer within 10 s"},
      {{.kind = FailureKind::NoConnectionWithin, .limit = milliseconds(1250)}, u"no connection within 1.25 s"},
      {{.kind = FailureKind::NoConnectionWithin, .limit = milliseconds(5005)}, u"no connection within 5.005 s"},
      // What a detail holds is put in as it is.
      {{.kind = FailureKind::NoInterface, .interfaceName = u"{status}"}, u"no interface named {status}"},
  };
  // Some kinds have several rows: NoConnectionWithin has three, NoAnswerWithin and NoInterface two
  // each. The number of rows therefore says nothing about coverage, and the set counts each kind
  // once.
  std::set<FailureKind> kinds;
  for (const auto& [failure, text] : texts) {
    SCOPED_TRACE(ascii(text));
    EXPECT_EQ(reasonText(failure), text);
    kinds.insert(failure.kind);
  }
  // A kind added to kReasonTexts fails here until a row above uses it. The check stands after the
  // loop, so wrong texts are reported as well.
  EXPECT_EQ(kinds.size(), std::size(kReasonTexts)) << "a kind without its text here";
}

// The number goes into the command as it is passed, with no shift from a zero-based index, and the
// second call covers one of two digits.
TEST(Commands, AnOutputCommandNamesTheOutputAndItsNewState) {
  EXPECT_EQ(outputCommand(5, true), u"Output5=1");
  EXPECT_EQ(outputCommand(16, false), u"Output16=0");
}

// One channel is checked fully before the next: with "1024" and "x" the refusal is about the first
// channel's range, though the second is no number at all. The refusal for an empty field names no
// channel.
TEST(Commands, PwmValuesAreCheckedInChannelOrderAndSentAsTheNumbersTheyAre) {
  struct Case {
    const char* name;
    std::u16string_view first;
    std::u16string_view second;
    // The command to send when the request is accepted, otherwise the text for the status line.
    // PwmRequest uses its one text member for both, so accepted must be checked with it.
    std::u16string expected;
    bool accepted;
  };
  // The command is written from the parsed numbers, not from the typed text: "00200" is sent as
  // 200 and "-0" as 0. "32768" no longer fits a signed 16-bit number and is refused as not whole,
  // while "1024" and "-1" are read and then refused by range. Anything after the digits, as in
  // "5&Output1=1", makes the whole text no number, so it never becomes part of a command.
  const Case cases[] = {
      {"both in range", u"0", u"1023", u"PWM1=0&PWM2=1023", true},
      {"leading zeros go", u"00200", u"010", u"PWM1=200&PWM2=10", true},
      {"a negative zero is zero", u"-0", u"-00", u"PWM1=0&PWM2=0", true},
      {"an empty second", u"5", u"", u"Empty field(s).", false},
      {"no whole number", u"1.5", u"2000", u"\u2068Fan\u2069 Value Should be a Whole Number", false},
      {"the first out of range", u"1024", u"x", u"\u2068Fan\u2069 Value Should be Between 0 and 1023", false},
      {"the second out of range", u"1", u"-1", u"\u2068Dimmer\u2069 Value Should be Between 0 and 1023", false},
      {"beyond 16 bits", u"32768", u"1", u"\u2068Fan\u2069 Value Should be a Whole Number", false},
      {"both empty", u"", u"", u"Empty field(s).", false},
      {"an empty first", u"", u"5", u"Empty field(s).", false},
      {"both out of range", u"2000", u"-5", u"\u2068Fan\u2069 Value Should be Between 0 and 1023", false},
      {"letters", u"abc", u"5", u"\u2068Fan\u2069 Value Should be a Whole Number", false},
      {"a command after the value", u"5", u"5&Output1=1", u"\u2068Dimmer\u2069 Value Should be a Whole Number", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names Fan and Dimmer may show up in refusals only. An accepted command calls the
    // channels PWM1 and PWM2 by their position, whatever they are named.
    const PwmRequest request = pwmRequest({{{u"Fan", c.first}, {u"Dimmer", c.second}}});
    EXPECT_EQ(request.accepted, c.accepted);
    EXPECT_EQ(request.text, c.expected);
  }
}

// U+2068 opens a directional isolate and U+2069 closes it, so the letters of a name cannot reorder
// the English words after it.
TEST(Commands, ARefusalNamesTheChannelOnOneLineInItsOwnDirection) {
  // An Arabic name, isolated, stays before the words that follow it.
  EXPECT_EQ(pwmRequest({{{u"\u0645\u0631\u0648\u062D\u0629", u"2000"}, {u"PWM2", u"1"}}}).text,
            u"\u2068\u0645\u0631\u0648\u062D\u0629\u2069 Value Should be Between 0 and 1023");
  // The newline becomes a space, and the line separator U+2028 with the right-to-left override
  // U+202E after it leaves a single space. The refusal thus stays on one line and the override
  // does not reach it.
  const PwmRequest request = pwmRequest({{{u"Left\nfan\u2028\u202E", u"x"}, {u"PWM2", u"1"}}});
  EXPECT_EQ(request.text, u"\u2068Left fan \u2069 Value Should be a Whole Number");
}

} // namespace
} // namespace kalvoro::test
