// SPDX-License-Identifier: MIT
// Decoding the module's answer: where the encoding comes from, which ones are known, malformed bytes.
#include "link/charset.h"
#include "link/decode.h"
#include "link/encoding_tables.h"
#include "link/transcode.h"
#include "tests/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace kalvoro::test {
namespace {

struct Case {
  const char* name;
  std::string body;
  std::string contentType;
  std::u16string text;
};

TEST(Decode, TakesTheEncodingFromBomHeaderDeclarationOrUtf8) {
  using namespace std::string_literals;
  const Case cases[] = {
      {"plain ASCII", "<a>1</a>", "", u"<a>1</a>"},
      {"UTF-8 without any label",
       "\xC2\xB0"
       "C",
       "text/xml", u"\u00B0C"},
      {"UTF-8 BOM is dropped", "\xEF\xBB\xBFx", "", u"x"},
      {"UTF-16LE BOM", "\xFF\xFEx\0\x14\x04"s, "", u"x\u0414"},
      {"UTF-16BE BOM", "\xFE\xFF\0x\x04\x14"s, "", u"x\u0414"},
      {"BOM wins over the header", "\xEF\xBB\xBF\xC2\xB0", "text/xml; charset=windows-1251", u"\u00B0"},
      {"windows-1251 header", "\xC4\xE0", "text/xml; charset=windows-1251", u"\u0414\u0430"},
      {"quoted, upper-case header", "\xC4\xE0", "text/xml; Charset=\"WINDOWS-1251\"", u"\u0414\u0430"},
      {"windows-1252 header", "\x80\xE9", "text/xml;charset=windows-1252", u"\u20AC\u00E9"},
      {"ISO-8859-1 header", "\xE9\xFF", "text/xml; charset=ISO-8859-1", u"\u00E9\u00FF"},
      {"header wins over the declaration", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xC2\xB0",
       "text/xml; charset=utf-8", u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\u00B0"},
      {"declaration", "<?xml version='1.0' encoding='windows-1251'?><a>\xC4</a>", "text/xml",
       u"<?xml version='1.0' encoding='windows-1251'?><a>\u0414</a>"},
      {"UTF-16LE declaration without BOM", "<\0?\0x\0"s, "", u"<?x"},
      {"UTF-16 header, odd byte count", "x\0y"s, "text/xml; charset=utf-16le", u"x\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeBody(c.body, c.contentType), c.text);
  }
}

TEST(Decode, MalformedUtf8BecomesReplacementCharacters) {
  const Case cases[] = {
      {"lone continuation byte", "a\x80z", "", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", "", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", "", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", "", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated sequence then ASCII", "\xE2\x82z", "", u"\uFFFDz"},
      {"truncated at the end", "z\xF0\x9F\x98", "", u"z\uFFFD"},
      {"four bytes to a surrogate pair", "\xF0\x9F\x98\x80", "", u"\U0001F600"},
      {"invalid lead byte", "\xFF", "", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fromUtf8(c.body), c.text);
  }
}

TEST(Decode, ResolvesLabelsAsBrowsersDo) {
  const std::pair<const char*, const char*> cases[] = {
      {"utf-8", "UTF-8"},           {"UTF8", "UTF-8"},          {"unicode-1-1-utf-8", "UTF-8"},
      {" \t utf-8\r\n", "UTF-8"},   {"latin1", "windows-1252"}, {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"}, {"cp1251", "windows-1251"}, {"koi8", "KOI8-R"},
      {"Shift_JIS", "Shift_JIS"},   {"utf-16", "UTF-16LE"},     {"x-user-defined", "x-user-defined"},
  };
  for (const auto& [label, encoding] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(encodingOfLabel(label), encoding);
  }
  for (const char* unknown : {"", "utf_8", "utf-8,", "none", "utf-8 utf8", "utf 8", "iso-2022-kr", "../../etc/x"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(encodingOfLabel(unknown), std::nullopt);
  }
}

// A label that names nothing known is passed over: the declaration decides, else UTF-8.
TEST(Decode, LabelsShowTheTextTheyName) {
  const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\xD0\x94</Name>";
  const std::u16string declaredUtf8Text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\u0414</Name>";
  const std::string declared1251 = "<?xml version=\"1.0\" encoding=\"cp1251\"?><Name>\xC4</Name>";
  const std::u16string declared1251Text = u"<?xml version=\"1.0\" encoding=\"cp1251\"?><Name>\u0414</Name>";
  const Case cases[] = {
      {"utf_8 over a UTF-8 declaration", declaredUtf8, "text/xml; charset=utf_8", declaredUtf8Text},
      {"utf-8, over a UTF-8 declaration", declaredUtf8, "text/xml; charset=utf-8,", declaredUtf8Text},
      {"none over a UTF-8 declaration", declaredUtf8, "text/xml; charset=none", declaredUtf8Text},
      {"unknown over a windows-1251 declaration", declared1251, "text/xml; charset=x-no-such-thing", declared1251Text},
      {"unknown, no declaration", "<Name>\xD0\x94</Name>", "text/xml; charset=../../etc/x", u"<Name>\u0414</Name>"},
      {"unknown, no declaration, not UTF-8", "<Name>\xC4</Name>", "text/xml; charset=none", u"<Name>\uFFFD</Name>"},
      {"unknown declaration", "<?xml encoding=\"no-such\"?>\xD0\x94", "", u"<?xml encoding=\"no-such\"?>\u0414"},
      {"a UTF-16 declaration read as bytes", "<?xml encoding=\"UTF-16\"?>\xD0\x94", "",
       u"<?xml encoding=\"UTF-16\"?>\u0414"},
      {"padded, upper-case utf8", "\xD0\x94", "text/xml; charset= UTF8 ", u"\u0414"},
      {"latin1 is windows-1252", "\x80\xE9", "text/xml; charset=latin1", u"\u20AC\u00E9"},
      {"cp1251", "\xC4\xE0", "text/xml; charset=cp1251", u"\u0414\u0430"},
      {"koi8-r", "\xE4\xC1", "text/xml; charset=koi8-r", u"\u0414\u0430"},
      {"ibm866", "\x84\xA0", "text/xml; charset=ibm866", u"\u0414\u0430"},
      {"iso-8859-5", "\xB4\xD0", "text/xml; charset=iso-8859-5", u"\u0414\u0430"},
      {"latin-9 is no label", "\xA4", "text/xml; charset=latin-9", u"\uFFFD"},
      {"l9", "\xA4", "text/xml; charset=l9", u"\u20AC"},
      {"shift_jis", "\x82\xA0", "text/xml; charset=sjis", u"\u3042"},
      {"euc-kr", "\xB0\xA1", "text/xml; charset=euc-kr", u"\uAC00"},
      {"big5", "\xA4\x40", "text/xml; charset=big5", u"\u4E00"},
      {"utf-16 is little-endian", std::string("x\0", 2), "text/xml; charset=utf-16", u"x"},
      {"x-user-defined", "a\x80\xFF", "text/xml; charset=x-user-defined", u"a\uF780\uF7FF"},
      // 0xD2 has no character in windows-1253.
      {"undefined byte", "a\xD2z", "text/xml; charset=windows-1253", u"a\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeBody(c.body, c.contentType), c.text);
  }
}

struct IndexDigest {
  const char* encoding;
  std::uint64_t digest;
};

// FNV-1a over the UTF-16 units, low byte first, as scripts/encoding-tables computes it from the indexes.
std::uint64_t digestOf(std::u16string_view text) {
  std::uint64_t digest = 0xCBF29CE484222325u;
  for (const char16_t unit : text)
    for (const int byte : {unit & 0xFF, unit >> 8})
      digest = (digest ^ static_cast<std::uint64_t>(byte)) * 0x100000001B3u;
  return digest;
}

TEST(Decode, EverySingleByteEncodingDecodesEveryByteAsItsIndexSays) {
  const IndexDigest indexes[] = {
#include "tests/single_byte_digests.inc"
  };
  std::string ascii;
  std::string high;
  for (int byte = 0; byte < 0x80; ++byte) {
    ascii += static_cast<char>(byte);
    high += static_cast<char>(0x80 + byte);
  }
  const std::u16string asciiText(ascii.begin(), ascii.end());
  for (const auto& [encoding, digest] : indexes) {
    SCOPED_TRACE(encoding);
    const std::string contentType = std::string("text/xml; charset=") + encoding;
    EXPECT_EQ(decodeBody(ascii, contentType), asciiText);
    const auto text = decodeBody(high, contentType);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 128u) << "one character a byte";
    EXPECT_EQ(digestOf(*text), digest);
  }
}

// Where the system's converters decoded otherwise than browsers do. A multi-byte encoding goes through
// the system's converter, and a system without one for it (Wine has no gb18030 or ISO-2022-JP) must
// say so rather than guess.
TEST(Decode, LegacyTextDecodesAsBrowsersDecodeIt) {
  struct Row {
    const char* name;
    std::string body;
    std::string label;
    std::u16string text;
    const char* converter = nullptr; // the system's, for a multi-byte encoding
  };
  const Row rows[] = {
      {"the last character of windows-1258", "<a>abc", "windows-1258", u"<a>abc"},
      {"the last character of windows-1255", "x\xE0", "windows-1255", u"x\u05D0"},
      {"C1 controls of windows-1250", "\x81\x83", "windows-1250", u"\u0081\u0083"},
      {"C1 controls of windows-874", "\x81", "windows-874", u"\u0081"},
      {"koi8-u is KOI8-RU", "\xAE\xBE", "koi8-u", u"\u045E\u040E"},
      {"macintosh", "\xC6\xF0", "macintosh", u"\u2206\uF8FF"},
      {"x-mac-cyrillic", "\xFF", "x-mac-cyrillic", u"\u20AC"},
      {"windows-1255 holam haser", "\xCA", "windows-1255", u"\u05BA"},
      {"windows-1258 keeps an accent apart", "a\xEC", "windows-1258", u"a\u0301"},
      {"windows-1255 keeps a point apart", "\xE0\xC8", "windows-1255", u"\u05D0\u05B8"},
      {"gb2312 is gb18030", "\xC4\xE3", "gb2312", u"\u4F60", "gb18030"},
      {"gbk is gb18030, four-byte sequences too", "\x81\x30\x81\x30", "gbk", u"\u0080", "gb18030"},
      {"ISO-2022-JP's katakana", "\x1B(I\x31\x1B(Bz", "iso-2022-jp", u"\uFF71z", "ISO-2022-JP"},
      {"ISO-2022-JP ending in JIS X 0208", "a\x1B$B\x30\x21", "iso-2022-jp", u"a\u4E9C", "ISO-2022-JP"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool decodable = !row.converter || legacyToUtf16("", row.converter);
    EXPECT_EQ(decodeBody(row.body, "text/xml; charset=" + row.label),
              decodable ? std::optional(row.text) : std::nullopt);
  }
}

// The label table is generated; the decoders are the generated single-byte indexes and the system's
// converters, each with its own list. Every encoding a label names must reach one of them.
TEST(Decode, EveryEncodingTheLabelsNameHasADecoder) {
  const std::set<std::string_view> multiByte = {"gb18030",     "GBK",       "Big5",  "EUC-JP",
                                                "ISO-2022-JP", "Shift_JIS", "EUC-KR"};
  for (const EncodingLabels& encoding : kEncodingLabels) {
    // The replacement encoding decodes everything to one U+FFFD; UTF-16 is no ASCII superset.
    if (encoding.encoding == "replacement" || encoding.encoding.starts_with("UTF-16"))
      continue;
    SCOPED_TRACE(std::string(encoding.encoding));
    const std::string label(encoding.labels.substr(0, encoding.labels.find(' ')));
    const auto text = decodeBody("<a>1</a>", "text/xml; charset=" + label);
    if (!text && multiByte.contains(encoding.encoding) && converterMayBeMissing())
      continue;
    EXPECT_EQ(text, std::optional<std::u16string>(u"<a>1</a>"));
  }
}

} // namespace
} // namespace kalvoro::test
