// SPDX-License-Identifier: MIT
// The status document scan: positions, group order, failures and what stays shown after them.
#include "link/scan.h"

#include "link/decode.h"
#include "sim/module.h"
#include "tests/documents.h"
#include "tests/fuzz/round_trip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace kalvoro::test {
namespace {

Scanned scanOf(const std::string& document) { return scan(fromUtf8(document)); }

// Changes the first occurrence only. If the text is not there, the check reports what was sought
// and replace() then throws std::out_of_range, so a test cannot go on with an unchanged document.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Binary mode keeps line ends as they are, so the positions do not shift. A file that cannot be
// opened gives an empty string, which the test's first assertion catches.
std::string workedExample() {
  std::ifstream file(KALVORO_SCAN_CORPUS "/worked_example.xml", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(Scan, WorkedExampleTakesEachValueUpToTheNextClosingTagAndMovesTheCursor) {
  const std::string document = workedExample();
  ASSERT_TRUE(document.starts_with("<DigitalInput1><Name>Door</Name><Value>0</Value><Count>12</Count>"
                                   "</DigitalInput1><DigitalInput2>"));
  const Scanned result = scanOf(document);
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(result.state.digitalInputs[0], (DigitalInput{u"Door", u"0", u"12"}));
  EXPECT_EQ(result.state.digitalInputs[1], (DigitalInput{u"Window", u"0", u"0"}));

  // A key that stands before the cursor is passed over: the next channel is searched from the cursor.
  const Scanned decoyed = scanOf(replaced(document, "<Name>Door</Name>", "<Name>DigitalInput2<Name>Decoy</Name>"));
  EXPECT_EQ(decoyed.state.digitalInputs[0].name, u"DigitalInput2<Name>Decoy");
  EXPECT_EQ(decoyed.state.digitalInputs[1].name, u"Window");
}

TEST(Scan, FullDocumentReadsEveryFieldOfAll34Channels) {
  const Scanned result = scanOf(statusDocument());
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(result.state, documentState());
  EXPECT_EQ(result.state.digitalInputs[0], (DigitalInput{u"DigitalInput 1", u"1", u"7"}));
  EXPECT_EQ(result.state.analogInputs[7], (AnalogInput{u"AnalogInput 8", u"8.5", u"m8"}));
  EXPECT_EQ(result.state.outputs[2], (Output{u"Output 3", true}));
  EXPECT_EQ(result.state.outputs[15], (Output{u"Output 16", false}));
  EXPECT_EQ(result.state.pwm[1], (Pwm{u"PWM 2", u"200"}));
}

TEST(Scan, GroupOrderInTheDocumentDoesNotMatter) {
  const std::vector<std::vector<std::string_view>> orders = {
      {"PWM", "Output", "AnalogInput", "DigitalInput"},
      {"Output", "DigitalInput", "PWM", "AnalogInput"},
  };
  for (const auto& order : orders) {
    const Scanned result = scanOf(statusDocument(order));
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.state, documentState());
  }
}

TEST(Scan, SimulatorDocumentScansCleanly) {
  sim::Module module;
  module.apply("Output3", "1");
  module.apply("PWM2", "700");
  const Scanned result = scanOf(module.document());
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(result.state.outputs[2].on, true);
  EXPECT_EQ(result.state.outputs[3].on, false);
  EXPECT_EQ(result.state.pwm[1].value, u"700");
  EXPECT_EQ(result.state.analogInputs[0].measure, u"\u00B0C");
}

// The round trip the fuzz target runs, from a fixed seed: texts made of keys, tags, markup and
// references, channels in any order, read back exactly as written.
TEST(Scan, ReadsBackWhatTheSimulatorsWriterWrites) {
  std::mt19937 random(29);
  for (int run = 0; run < 2000; ++run) {
    const RoundTrip trip = generatedRoundTrip([&random] { return static_cast<unsigned>(random()); });
    const Scanned scanned = scan(fromUtf8(sim::statusDocument(trip.written)));
    ASSERT_EQ(scanned.failure, std::nullopt) << "run " << run;
    ASSERT_EQ(scanned.state, trip.state) << "run " << run;
  }
}

// The writer escapes what would be markup, and nothing else.
TEST(Scan, TheSimulatorsWriterEscapesMarkup) {
  EXPECT_EQ(sim::statusDocument({{"PWM1", {{"Name", "a<b>&c \"'"}}}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<current_state>\n"
            "  <PWM1><Name>a&lt;b&gt;&amp;c \"'</Name></PWM1>\n</current_state>\n");
}

// A text is as the module meant it: XML's references decoded, CDATA as its text, everything else as sent.
TEST(Scan, ValuesAreReadAsTheModuleMeantThem) {
  struct Case {
    const char* name;
    std::string value;
    std::u16string read;
  };
  const Case cases[] = {
      {"empty field", "", u""},
      {"the predefined entities", "&lt;b&gt; &amp; &apos;5&quot;", u"<b> & '5\""},
      {"an escaped text", "D&amp;&#x41;&lt;r", u"D&A<r"},
      {"decimal and hexadecimal references", "&#68;&#x6f;&#x4F;r", u"DoOr"},
      {"a reference beyond 16 bits", "&#128512;", u"\U0001F600"},
      {"a reference to a character XML does not allow", "a&#0;b&#x1;&#xD800;&#xFFFE;&#x110000;",
       u"a&#0;b&#x1;&#xD800;&#xFFFE;&#x110000;"},
      {"references that are not well-formed", "&#65 &#; &#X41; &#x; &lt &nbsp; & x",
       u"&#65 &#; &#X41; &#x; &lt &nbsp; & x"},
      {"a CDATA section is text", "<![CDATA[a</Name>&amp;]]>b&amp;", u"a</Name>&amp;b&"},
      {"blanks stay", "  two  words ", u"  two  words "},
      {"markup stays", "<b>bold</b>", u"<b>bold</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned result =
        scanOf(replaced(statusDocument(), "<Name>AnalogInput 4</Name>", "<Name>" + c.value + "</Name>"));
    EXPECT_EQ(result.failure, std::nullopt);
    ModuleState expected = documentState();
    expected.analogInputs[3].name = c.read;
    EXPECT_EQ(result.state, expected);
  }
}

// A channel is its element and a field its child element, wherever they stand and whatever a text holds:
// an operator's names that hold another channel's key or a field's tag move nothing.
TEST(Scan, TagsAreReadAsTagsSoNoTextMovesAValueIntoAnotherChannel) {
  const std::string document = statusDocument();
  const auto named = [&document](std::string_view group, int n, const std::string& name) {
    const std::string channel = channelXml(group, n);
    return replaced(document, channel,
                    replaced(channel, "<Name>" + std::string(group) + " " + std::to_string(n) + "</Name>",
                             "<Name>" + name + "</Name>"));
  };
  const auto moved = [&document](const std::string& what, const std::string& after) {
    return replaced(replaced(document, what, ""), after, after + what);
  };
  struct Case {
    const char* name;
    std::string document;
    std::function<void(ModuleState&)> change;
  };
  const Case cases[] = {
      {"a name that holds the first channel's key of a later group", named("DigitalInput", 1, "PWM1 alarm"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"PWM1 alarm"; }},
      {"a name that holds an output's key", named("DigitalInput", 3, "Output1 feedback"),
       [](ModuleState& s) { s.digitalInputs[2].name = u"Output1 feedback"; }},
      {"a name that holds an analog input's key", named("DigitalInput", 5, "AnalogInput1 low"),
       [](ModuleState& s) { s.digitalInputs[4].name = u"AnalogInput1 low"; }},
      {"an output's name that holds a PWM key", named("Output", 2, "PWM1 spare"),
       [](ModuleState& s) { s.outputs[1].name = u"PWM1 spare"; }},
      {"a name that holds the next channel's key", named("Output", 4, "Output5"),
       [](ModuleState& s) { s.outputs[3].name = u"Output5"; }},
      {"a name that holds a field's tag", named("PWM", 1, "Name&gt;Value&gt;&lt;/"),
       [](ModuleState& s) { s.pwm[0].name = u"Name>Value></"; }},
      {"a field with attributes", replaced(document, "<Name>DigitalInput 1</Name>", "<Name lang=\"en\">Door</Name>"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"Door"; }},
      {"an attribute that holds a \">\"", replaced(document, "<Name>DigitalInput 1</Name>", "<Name a='>'>Door</Name>"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"Door"; }},
      {"white space in the tags", replaced(document, "<Name>DigitalInput 1</Name>", "<Name >Door</Name >"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"Door"; }},
      {"an element whose name ends in a field's",
       replaced(document, "<Name>DigitalInput 1</Name>", "<DoorName>Back</DoorName><Name>Door</Name>"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"Door"; }},
      {"a commented-out channel before the real one",
       replaced(document, "<current_state>",
                "<current_state><!-- <DigitalInput1><Name>Old</Name><Value>0</Value><Count>0</Count>"
                "</DigitalInput1> -->"),
       [](ModuleState&) {}},
      {"a commented-out field before the real one",
       replaced(document, "<Name>DigitalInput 2</Name>", "<!--<Name>Old</Name>--><Name>DigitalInput 2</Name>"),
       [](ModuleState&) {}},
      {"elements whose names only look like keys",
       replaced(document, "<current_state>",
                "<current_state><Output01><Name>x</Name><Value>1</Value></Output01><Output160><Name>y</Name>"
                "<Value>1</Value></Output160><PWM1x><Name>z</Name><Value>5</Value></PWM1x><PWM0><Name>w</Name>"
                "<Value>6</Value></PWM0>"),
       [](ModuleState&) {}},
      {"output 1 after output 16", moved(channelXml("Output", 1), channelXml("Output", 16)), [](ModuleState&) {}},
      {"channels in descending order", moved(channelXml("AnalogInput", 1), channelXml("AnalogInput", 8)),
       [](ModuleState&) {}},
      {"fields in another order",
       replaced(document, channelXml("PWM", 2), "<PWM2><Value>200</Value><Name>PWM 2</Name></PWM2>"),
       [](ModuleState&) {}},
      {"a \"<\" that opens no tag", replaced(document, "<Name>DigitalInput 1</Name>", "< <Name>a < b</Name>"),
       [](ModuleState& s) { s.digitalInputs[0].name = u"a < b"; }},
      {"an empty field element", replaced(document, "<Name>Output 7</Name>", "<Name/>"),
       [](ModuleState& s) { s.outputs[6].name = u""; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned result = scanOf(c.document);
    EXPECT_EQ(result.failure, std::nullopt);
    ModuleState expected = documentState();
    c.change(expected);
    EXPECT_EQ(result.state, expected);
  }
}

TEST(Scan, Output1IsFoundBeforeOutput10) {
  const Scanned result = scanOf(statusDocument());
  EXPECT_EQ(result.state.outputs[0].name, u"Output 1");
  EXPECT_EQ(result.state.outputs[9].name, u"Output 10");
}

// Each way a document can fail, and what the scan tells of it. The fields before the one that stops the
// scan are read; it and every later one are not, rather than being taken from another channel. Only the
// channel's own element is searched: its neighbour's field of the same name, right after its closing
// tag, is never taken instead.
TEST(Scan, AFaultStopsTheScanThereAndSaysWhatIsWrong) {
  const std::string document = statusDocument();
  const auto withoutField = [&document](const char* group, int n, const std::string& field) {
    const std::string channel = channelXml(group, n);
    const std::string open = "<" + field + ">";
    const std::size_t from = channel.find(open);
    const std::size_t to = channel.find("</" + field + ">") + open.size() + 1;
    return replaced(document, channel, std::string(channel).erase(from, to - from));
  };
  const std::string analog3 = channelXml("AnalogInput", 3);
  const std::string output5 = channelXml("Output", 5);
  struct Case {
    const char* name;
    std::string document;
    FailureKind kind;
    // Where the scan stops: the channel, and the field that the failure names; none for a fault of the
    // channel's own element, which stops the scan at its first field.
    const char* group;
    int n;
    std::string field;
  };
  const Case cases[] = {
      {"the empty text", "", FailureKind::ChannelMissing, "DigitalInput", 1, ""},
      {"a channel left out", replaced(document, channelXml("DigitalInput", 3), ""), FailureKind::ChannelMissing,
       "DigitalInput", 3, ""},
      {"a channel only in a comment", replaced(document, channelXml("PWM", 1), "<!--" + channelXml("PWM", 1) + "-->"),
       FailureKind::ChannelMissing, "PWM", 1, ""},
      {"a channel not closed", replaced(document, analog3, analog3.substr(0, analog3.rfind("</"))),
       FailureKind::ChannelEndMissing, "AnalogInput", 3, ""},
      {"a document cut off in a value", document.substr(0, document.find("PWM 2") + 5), FailureKind::ChannelEndMissing,
       "PWM", 2, ""},
      {"an analog value left out", withoutField("AnalogInput", 1, "Value"), FailureKind::FieldMissing, "AnalogInput", 1,
       "Value"},
      {"a name left out", withoutField("DigitalInput", 4, "Name"), FailureKind::FieldMissing, "DigitalInput", 4,
       "Name"},
      {"a count left out", withoutField("DigitalInput", 5, "Count"), FailureKind::FieldMissing, "DigitalInput", 5,
       "Count"},
      {"a measure left out", withoutField("AnalogInput", 2, "Measure"), FailureKind::FieldMissing, "AnalogInput", 2,
       "Measure"},
      {"a box state left out", withoutField("Output", 7, "Value"), FailureKind::FieldMissing, "Output", 7, "Value"},
      {"a PWM value left out", withoutField("PWM", 1, "Value"), FailureKind::FieldMissing, "PWM", 1, "Value"},
      {"the last field tag missing from the rest of the document", replaced(document, "<Measure>m8</Measure>", ""),
       FailureKind::FieldMissing, "AnalogInput", 8, "Measure"},
      {"a channel that is an empty element", replaced(document, channelXml("PWM", 1), "<PWM1/>"),
       FailureKind::FieldMissing, "PWM", 1, "Name"},
      {"a field only in a comment", replaced(document, "<Name>PWM 1</Name>", "<!--<Name>PWM 1</Name>-->"),
       FailureKind::FieldMissing, "PWM", 1, "Name"},
      {"a field not closed", replaced(document, "<Count>14</Count>", "<Count>14"), FailureKind::FieldEndMissing,
       "DigitalInput", 2, "Count"},
      {"a field too far in", replaced(document, channelXml("PWM", 2), std::string(40000, ' ') + channelXml("PWM", 2)),
       FailureKind::FieldTooFar, "PWM", 2, "Name"},
      {"a box state that is none", replaced(document, output5, replaced(output5, "<Value>0", "<Value>2")),
       FailureKind::NotABoxState, "Output", 5, "Value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned result = scanOf(c.document);
    const Failure expected{.kind = c.kind, .channel = utf16(c.group + std::to_string(c.n)), .field = utf16(c.field)};
    EXPECT_EQ(result.failure, expected);
    EXPECT_EQ(result.state, documentStateUpTo(c.group, c.n, c.field.empty() ? "Name" : c.field));
  }
}

TEST(Scan, OutputValueMustBeABoxState) {
  struct Case {
    std::string value;
    std::optional<bool> on;
  };
  const Case cases[] = {
      {"0", false},
      {"1", true},
      {"01", true},
      {"-0", false},
      {"2", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+1", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"on", std::nullopt},
      {"99999", std::nullopt},
      {"0x1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    const Scanned result = scanOf(replaced(statusDocument(), channelXml("Output", 5),
                                           "<Output5><Name>Output 5</Name><Value>" + c.value + "</Value></Output5>"));
    const Failure notABoxState{.kind = FailureKind::NotABoxState, .channel = u"Output5", .field = u"Value"};
    EXPECT_EQ(result.failure, c.on ? std::nullopt : std::optional(notABoxState));
    if (c.on) {
      EXPECT_EQ(result.state.outputs[4].on, c.on);
      continue;
    }
    // Earlier rows and this row's name are read; this box, later rows and PWM are not.
    EXPECT_EQ(result.state, documentStateUpTo("Output", 5, "Value"));
  }
}

TEST(Scan, PositionsUpTo32767AreScannedAndOneMoreFails) {
  // Pad just before the last field tag so that the position after it lands on the limit.
  const std::string document = statusDocument();
  const std::string lastTag = "<Value>200</Value></PWM2>";
  const std::size_t tagEnd = document.rfind(lastTag) + std::string("<Value>").size(); // 0-based, just after "Value>"
  for (const std::size_t extra : {0, 1}) {
    const std::size_t padding = kMaxScanPosition - 1 - tagEnd + extra;
    std::string padded = document;
    padded.insert(document.rfind(lastTag), padding, ' ');
    SCOPED_TRACE(extra ? "one past the limit" : "at the limit");
    const Scanned result = scanOf(padded);
    const Failure tooFar{.kind = FailureKind::FieldTooFar, .channel = u"PWM2", .field = u"Value"};
    EXPECT_EQ(result.failure, extra == 1 ? std::optional(tooFar) : std::nullopt);
    EXPECT_EQ(result.state.pwm[1].value.has_value(), extra == 0);
    EXPECT_EQ(result.state.pwm[1].name, u"PWM 2");
  }
}

} // namespace
} // namespace kalvoro::test
