// SPDX-License-Identifier: MIT
// The status document scan: positions, group order, failures and what stays shown after them.
#include "link/scan.h"

#include "link/decode.h"
#include "link/status.h"
#include "sim/module.h"
#include "tests/documents.h"
#include "tests/recording_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kalvoro::test {
namespace {

// A finished scan writes no status, so failed() reads the empty status as success. Only a window
// that starts without a status gives a meaningful answer.
struct ScanResult {
  RecordingWindow window;
  bool failed() const { return window.status() == kStatusError; }
};

// Scans into a fresh window and checks what must hold even when the document fails. The click flag
// starts lowered by default, so finding it raised shows that the scan set it; and no write may
// name an unknown control or the wrong property.
ScanResult scan(std::u16string_view document, bool userClickBefore = false) {
  ScanResult result;
  result.window.userClickFlag = userClickBefore;
  updateValues(result.window, document);
  EXPECT_TRUE(result.window.userClickFlag) << "the scan always hands output clicks back";
  EXPECT_EQ(result.window.refusedWrites, 0);
  return result;
}

// Takes the UTF-8 documents of the helpers. The converted text is a temporary that lives until the
// inner call has returned, which is long enough for the view.
ScanResult scan(const std::string& document) { return scan(fromUtf8(document)); }

// Changes the first occurrence only. If the text is not there, the check reports what was sought
// and replace() then throws std::out_of_range, so a test cannot go on with an unchanged document.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The state after a scan that stopped at `firstUnwritten`: the document's values for every control
// written before it, the old contents for it and everything after.
ControlState stoppedAt(const std::vector<std::u16string>& written, std::u16string_view firstUnwritten) {
  // Starts from the old contents and puts in the document's value for each control that was
  // written. Comparing the result with the window shows that the writes carried the right values
  // and that the failing control was not among them.
  ControlState expected = initialControls();
  const ControlState full = documentControls();
  for (const auto& name : written) {
    EXPECT_NE(name, firstUnwritten);
    expected[name] = full.at(name);
  }
  return expected;
}

// Binary mode keeps line ends as they are, so the positions do not shift. A file that cannot be
// opened gives an empty string, which the test's first assertion catches.
std::string workedExample() {
  std::ifstream file(KALVORO_SCAN_CORPUS "/worked_example.xml", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Positions counted from 1, as the worked example gives them.
std::size_t at(std::size_t index) { return index + 1; }

// First walks the document by hand to confirm the positions of the example, then checks that the
// scan gives the same values.
TEST(Scan, WorkedExampleTakesEachValueUpToTheNextClosingTagAndMovesTheCursor) {
  const std::string document = workedExample();
  ASSERT_TRUE(document.starts_with("<DigitalInput1><Name>Door</Name><Value>0</Value><Count>12</Count>"
                                   "</DigitalInput1><DigitalInput2>"));
  struct Step {
    std::string tag;
    std::size_t foundAt;
    std::size_t after;
    std::string value;
  };
  // Each step's tag has no "<", so it is found one position after the bracket. "Name>" at 17 is
  // five long, so its value starts at 22; "Door" fills 22 to 25 and the next "</" stands at 26.
  const Step steps[] = {{"Name>", 17, 22, "Door"}, {"Value>", 34, 40, "0"}, {"Count>", 50, 56, "12"}};
  // "DigitalInput1" starts at 2 and is 13 long, so the cursor begins at 15, on the tag's closing
  // bracket.
  std::size_t cursor = document.find("DigitalInput1") + std::string("DigitalInput1").size();
  EXPECT_EQ(at(document.find("DigitalInput1")), 2u);
  EXPECT_EQ(at(cursor), 15u);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tag);
    const std::size_t found = document.find(step.tag, cursor);
    EXPECT_EQ(at(found), step.foundAt);
    // The cursor goes to the start of the value, not past it. The next search then runs over the
    // value and its closing tag.
    cursor = found + step.tag.size();
    EXPECT_EQ(at(cursor), step.after);
    EXPECT_EQ(document.substr(cursor, document.find("</", cursor) - cursor), step.value);
  }
  // The search starts from the last cursor, 56, and finds the key of the next channel's opening
  // tag.
  EXPECT_EQ(at(document.find("DigitalInput2", cursor)), 83u);

  const auto result = scan(document);
  EXPECT_FALSE(result.failed());
  EXPECT_EQ(result.window.writtenControls.size(), 84u);
  EXPECT_EQ(result.window.controls.at(u"diName1"), ControlValue(u"Door"));
  EXPECT_EQ(result.window.controls.at(u"diValue1"), ControlValue(u"0"));
  EXPECT_EQ(result.window.controls.at(u"diCount1"), ControlValue(u"12"));
  EXPECT_EQ(result.window.controls.at(u"diName2"), ControlValue(u"Window"));

  // A key that stands before the cursor is passed over: the next channel is searched from the cursor.
  const auto decoyed = scan(replaced(document, "<Name>Door</Name>", "<Name>DigitalInput2<Name>Decoy</Name>"));
  // The value begins after the first "Name>" and runs to the next "</", so it swallows the false
  // key and the second opening tag. Channel 2 must still be read from its real element.
  EXPECT_EQ(decoyed.window.controls.at(u"diName1"), ControlValue(u"DigitalInput2<Name>Decoy"));
  EXPECT_EQ(decoyed.window.controls.at(u"diName2"), ControlValue(u"Window"));
}

// Success is silent: the scan writes no status, because the exchange has already set it.
TEST(Scan, FullDocumentWritesAll84ControlsInGroupOrderAndLeavesTheStatusAlone) {
  const auto result = scan(statusDocument());
  EXPECT_TRUE(result.window.statuses.empty());
  EXPECT_EQ(result.window.controls, documentControls());
  // The indexes below need all the entries, so a short list must stop the test. Two groups of 24
  // writes come before doName1, at 0 to 23 and at 24 to 47.
  ASSERT_EQ(result.window.writtenControls.size(), 84u);
  EXPECT_EQ(result.window.writtenControls.front(), u"diName1");
  EXPECT_EQ(result.window.writtenControls[24], u"aiName1");
  EXPECT_EQ(result.window.writtenControls[48], u"doName1");
  EXPECT_EQ(result.window.writtenControls.back(), u"pwmValue2");
}

// In the first order PWM comes first and DigitalInput last, so a single cursor that only moved
// forward through all the groups would miss most of them.
TEST(Scan, GroupOrderInTheDocumentDoesNotMatter) {
  const std::vector<std::vector<std::string_view>> orders = {
      {"PWM", "Output", "AnalogInput", "DigitalInput"},
      {"Output", "DigitalInput", "PWM", "AnalogInput"},
  };
  for (const auto& order : orders) {
    const auto result = scan(statusDocument(order));
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.window.controls, documentControls());
  }
}

// Ties the scan to the simulator's own document. An output's "1" must become a ticked box, while
// the PWM value stays the text "700".
TEST(Scan, SimulatorDocumentScansCleanly) {
  sim::Module module;
  module.apply("Output3", "1");
  module.apply("PWM2", "700");
  const auto result = scan(module.document());
  EXPECT_FALSE(result.failed());
  EXPECT_EQ(result.window.writtenControls.size(), 84u);
  EXPECT_EQ(result.window.controls.at(u"doValue3"), ControlValue(true));
  EXPECT_EQ(result.window.controls.at(u"pwmValue2"), ControlValue(u"700"));
  EXPECT_EQ(result.window.controls.at(u"aiMeasure1"), ControlValue(u"\u00B0C"));
}

// The empty text is also what a failed exchange returns, so it has to end in Error and leave the
// old contents alone.
TEST(Scan, EmptyTextFailsBeforeAnyWrite) {
  const auto result = scan(std::u16string_view{});
  EXPECT_TRUE(result.failed());
  EXPECT_TRUE(result.window.writtenControls.empty());
}

// A value ends at "</" and at nothing else. That is why "<b>bold" is kept whole although it
// contains a tag, and an empty field is a value and no failure.
TEST(Scan, ValuesAreShownVerbatim) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"empty field", ""},
      {"entities stay encoded", "&lt;b&gt; &amp; 5"},
      {"blanks stay", "  two  words "},
      {"markup stays", "<b>bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = scan(replaced(statusDocument(), "<Name>AnalogInput 4</Name>", "<Name>" + c.value + "</Name>"));
    EXPECT_FALSE(result.failed());
    ControlState expected = documentControls();
    expected[u"aiName4"] = utf16(c.value);
    EXPECT_EQ(result.window.controls, expected);
  }
}

// "Output1" is also the beginning of "Output10", so a wrong match would put channel 10's name into
// doName1.
TEST(Scan, Output1IsFoundBeforeOutput10) {
  const auto result = scan(statusDocument());
  EXPECT_EQ(result.window.controls.at(u"doName1"), ControlValue(u"Output 1"));
  EXPECT_EQ(result.window.controls.at(u"doName10"), ControlValue(u"Output 10"));
}

// Channels 1 and 2 are written with three fields each, which makes the six writes. The scan then
// stops, although channel 4 and the later ones are intact.
TEST(Scan, MissingChannelFailsThereInsteadOfShowingAnotherChannel) {
  const auto result = scan(replaced(statusDocument(), channelXml("DigitalInput", 3), ""));
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, u"diName3"));
  EXPECT_EQ(result.window.writtenControls.size(), 6u);
}

// Only the channel's own element is searched: its neighbour's field of the same name, right after its
// closing tag, is never taken instead.
TEST(Scan, AFieldMissingFromItsChannelFailsThereInsteadOfTakingTheNextChannels) {
  struct Case {
    const char* group;
    int n;
    const char* field;
    std::u16string_view control;
  };
  const Case cases[] = {
      {"AnalogInput", 1, "Value", u"aiValue1"},  {"DigitalInput", 4, "Name", u"diName4"},
      {"DigitalInput", 5, "Count", u"diCount5"}, {"AnalogInput", 2, "Measure", u"aiMeasure2"},
      {"Output", 7, "Value", u"doValue7"},       {"PWM", 1, "Value", u"pwmValue1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ascii(c.control));
    const std::string channel = channelXml(c.group, c.n);
    const std::string open = std::string("<") + c.field + ">";
    const std::size_t from = channel.find(open);
    // The closing tag is one character longer than the opening one because of its slash, so this
    // is the position just after it and the whole field is cut out.
    const std::size_t to = channel.find(std::string("</") + c.field + ">") + open.size() + 1;
    const auto result = scan(replaced(statusDocument(), channel, std::string(channel).erase(from, to - from)));
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, c.control));
  }
}

// The last "</" of the channel is its own closing tag, so its three fields are still complete.
// Even so aiName3 stays unwritten: the end of the channel is looked for before any field is
// written.
TEST(Scan, AChannelWithoutItsClosingTagFails) {
  const std::string channel = channelXml("AnalogInput", 3);
  const auto result = scan(replaced(statusDocument(), channel, channel.substr(0, channel.rfind("</"))));
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, u"aiName3"));
}

// Channel 8 is the last with a Measure, so no later field of that name exists that could be taken
// by mistake.
TEST(Scan, FieldTagMissingFromTheRestOfTheDocumentFails) {
  const auto result = scan(replaced(statusDocument(), "<Measure>m8</Measure>", ""));
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, u"aiMeasure8"));
}

TEST(Scan, ValueWithoutClosingTagFails) {
  const std::string document = statusDocument();
  // "PWM 2" is five characters long, so the document ends right after the name's text, with
  // neither the field nor the channel closed.
  const auto result = scan(document.substr(0, document.find("PWM 2") + 5));
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, u"pwmName2"));
}

// What the status line's Error tells of each way a document can fail.
TEST(Scan, EveryFailureNamesWhatIsWrongWithTheDocument) {
  const std::string document = statusDocument();
  const std::string output5 = channelXml("Output", 5);
  struct Case {
    const char* name;
    std::string document;
    std::u16string reason;
  };
  // The reason names the first thing found wrong. Cutting the document inside the name of PWM2
  // reports the missing </PWM2> and not the missing end of the name. The 40000 blanks push PWM2
  // past the position limit, which is reported at its first field.
  const Case cases[] = {
      {"the empty text", "", u"<DigitalInput1> is missing"},
      {"a channel left out", replaced(document, channelXml("DigitalInput", 3), ""), u"<DigitalInput3> is missing"},
      {"a channel not closed", document.substr(0, document.find("PWM 2") + 5), u"</PWM2> is missing"},
      {"a field left out", replaced(document, "<Value>1.5</Value>", ""), u"<Value> of <AnalogInput1> is missing"},
      {"a box state that is none", replaced(document, output5, replaced(output5, "<Value>0", "<Value>2")),
       u"<Value> of <Output5> is not 0 or 1"},
      {"a field too far in", replaced(document, channelXml("PWM", 2), std::string(40000, ' ') + channelXml("PWM", 2)),
       u"<Name> of <PWM2> stands beyond the 32767th character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = scan(c.document);
    // Exactly one reason is expected, so a scan that went on after its first failure and reported
    // again would not pass.
    EXPECT_EQ(result.window.reasons, std::vector<std::u16string>{u"not a status document: " + c.reason});
  }
}

// The text is read as a whole number that must come to 0 or 1: "01" counts as 1 and "-0" as 0.
// Blanks, a plus sign, a fraction or other trailing characters are refused.
TEST(Scan, OutputValueMustBeABoxState) {
  struct Case {
    std::string value;
    bool accepted;
    bool ticked;
  };
  const Case cases[] = {
      {"0", true, false},   {"1", true, true},    {"01", true, true},      {"-0", true, false},   {"2", false, false},
      {"-1", false, false}, {" 1", false, false}, {"1 ", false, false},    {"+1", false, false},  {"1.0", false, false},
      {"", false, false},   {"on", false, false}, {"99999", false, false}, {"0x1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    const auto result = scan(replaced(statusDocument(), channelXml("Output", 5),
                                      "<Output5><Name>Output 5</Name><Value>" + c.value + "</Value></Output5>"));
    EXPECT_EQ(result.failed(), !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(result.window.controls.at(u"doValue5"), ControlValue(c.ticked));
      continue;
    }
    // Earlier rows and this row's name show the new values; this box, later rows and PWM the old ones.
    EXPECT_EQ(result.window.controls, stoppedAt(result.window.writtenControls, u"doValue5"));
    // The name stands before the value in the channel and is written at once, so a refused value
    // does not take it back.
    EXPECT_EQ(result.window.writtenControls.back(), u"doName5");
  }
}

// The limit applies to positions counted from 1, and the last position that may be used is 32767
// itself.
TEST(Scan, PositionsUpTo32767AreScannedAndOneMoreFails) {
  // Pad just before the last field tag so that the position after it lands on the limit.
  const std::string document = statusDocument();
  const std::string lastTag = "<Value>200</Value></PWM2>";
  const std::size_t tagEnd = document.rfind(lastTag) + std::string("<Value>").size(); // 0-based, just after "Value>"
  for (const std::size_t extra : {0, 1}) {
    // tagEnd counts from 0, hence the 1 taken off. If it were 5000, the padding would be 27766 and
    // the value would start at index 32766, which is position 32767; with extra it is 32768. The
    // document has to be shorter than the limit, or this unsigned subtraction would wrap.
    const std::size_t padding = kMaxScanPosition - 1 - tagEnd + extra;
    std::string padded = document;
    // The blanks go in front of the last field's opening tag, so they move that field alone and
    // all earlier positions stay.
    padded.insert(document.rfind(lastTag), padding, ' ');
    SCOPED_TRACE(extra ? "one past the limit" : "at the limit");
    const auto result = scan(padded);
    EXPECT_EQ(result.failed(), extra == 1);
    // One past the limit costs just the last control, pwmValue2: the 83 writes before it have been
    // made and stay.
    EXPECT_EQ(result.window.writtenControls.size(), extra ? 83u : 84u);
  }
}

} // namespace
} // namespace kalvoro::test
