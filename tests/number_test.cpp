// SPDX-License-Identifier: MIT
// Whole numbers as the module and the operator write them.
#include "link/number.h"

#include "tests/documents.h"

#include <gtest/gtest.h>

namespace kalvoro::test {
namespace {

// Tables of texts and expected results pin down toInt16, which gives an empty optional rather than
// a clamped or partial number, and toDecimal, which gives UTF-16 text.
TEST(Number, OnlyDecimalDigitsWithinSixteenBitsConvert) {
  struct Case {
    std::u16string_view text;
    std::optional<std::int16_t> number;
  };
  // Both 16-bit limits stand beside their first neighbours outside: 32767 and -32768 convert,
  // 32768 and -32769 do not. U+0661 is a digit in Unicode, but not an ASCII one.
  const Case cases[] = {
      {u"0", 0},       {u"-0", 0},           {u"007", 7},  {u"32767", 32767}, {u"-32768", -32768}, {u"32768", {}},
      {u"-32769", {}}, {u"99999999999", {}}, {u"", {}},    {u"-", {}},        {u"+1", {}},         {u" 1", {}},
      {u"1 ", {}},     {u"1.0", {}},         {u"0x1", {}}, {u"\u0661", {}},   {u"1e3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ascii(c.text));
    EXPECT_EQ(toInt16(c.text), c.number);
  }
}

TEST(Number, ChannelIndicesAreWrittenWithoutLeadingZeros) {
  EXPECT_EQ(toDecimal(0), u"0");
  EXPECT_EQ(toDecimal(7), u"7");
  EXPECT_EQ(toDecimal(1023), u"1023");
}

} // namespace
} // namespace kalvoro::test
