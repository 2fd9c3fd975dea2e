// SPDX-License-Identifier: MIT
// The operator's commands as the module receives them, the checks before a PWM update, and the status
// line's texts.
#include "link/commands.h"

#include "link/status.h"
#include "tests/documents.h"

#include <gtest/gtest.h>

#include <optional>

namespace kalvoro::test {
namespace {

// The window, the commands and the other tests take the texts from the table; a changed text fails here.
TEST(StatusTexts, AreTheOnesTheOperatorReads) {
  const std::pair<Status, std::u16string_view> texts[] = {
      {Status::Connecting, u"Connecting..."},
      {Status::Updating, u"Updating..."},
      {Status::Success, u"Success"},
      {Status::Error, u"Error"},
      {Status::EmptyFields, u"Empty field(s)."},
      {Status::NotWhole, u" Value Should be a Whole Number"},
      {Status::OutOfRange, u" Value Should be Between 0 and 1023"},
  };
  ASSERT_EQ(std::size(texts), kStatusTexts.size());
  for (const auto& [status, text] : texts)
    EXPECT_EQ(statusText(status), text);
}

TEST(Commands, AnOutputCommandNamesTheOutputAndItsNewState) {
  EXPECT_EQ(outputCommand(5, true), u"Output5=1");
  EXPECT_EQ(outputCommand(16, false), u"Output16=0");
}

TEST(Commands, PwmValuesAreCheckedInChannelOrderAndSentAsTheNumbersTheyAre) {
  struct Case {
    const char* name;
    std::u16string_view first;
    std::u16string_view second;
    std::u16string expected;
    bool accepted;
  };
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
    const PwmRequest request = pwmRequest({{{u"Fan", c.first}, {u"Dimmer", c.second}}});
    EXPECT_EQ(request.accepted, c.accepted);
    EXPECT_EQ(request.text, c.expected);
  }
}

TEST(Commands, ARefusalNamesTheChannelOnOneLineInItsOwnDirection) {
  // An Arabic name, isolated, stays before the words that follow it.
  EXPECT_EQ(pwmRequest({{{u"\u0645\u0631\u0648\u062D\u0629", u"2000"}, {u"PWM2", u"1"}}}).text,
            u"\u2068\u0645\u0631\u0648\u062D\u0629\u2069 Value Should be Between 0 and 1023");
  const PwmRequest request = pwmRequest({{{u"Left\nfan\u2028\u202E", u"x"}, {u"PWM2", u"1"}}});
  EXPECT_EQ(request.text, u"\u2068Left fan \u2069 Value Should be a Whole Number");
}

} // namespace
} // namespace kalvoro::test
