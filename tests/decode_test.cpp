// SPDX-License-Identifier: MIT
// Decoding the module's answer: where the encoding comes from, which ones are known, malformed bytes.
#include "link/charset.h"
#include "link/decode.h"
#include "link/encoding_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace kalvoro::test {
namespace {

struct Case {
  const char* name;
  std::string body;
  std::string contentType;
  std::u16string text;
};

// Where the encoding comes from: a byte order mark, else the Content-Type's charset, else the XML
// declaration, else UTF-8. A label that names nothing known is passed over: the declaration decides,
// else UTF-8.
TEST(Decode, TakesTheEncodingFromBomHeaderDeclarationOrUtf8) {
  using namespace std::string_literals;
  const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\xD0\x94</Name>";
  const std::u16string declaredUtf8Text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Name>\u0414</Name>";
  const std::string declared1251 = "<?xml version=\"1.0\" encoding=\"cp1251\"?><Name>\xC4</Name>";
  const std::u16string declared1251Text = u"<?xml version=\"1.0\" encoding=\"cp1251\"?><Name>\u0414</Name>";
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
      // The last characters of some tables, their C1 controls, combining marks kept apart, and labels that
      // name a wider encoding than their own.
      {"the last character of windows-1258", "<a>abc", "text/xml; charset=windows-1258", u"<a>abc"},
      {"the last character of windows-1255", "x\xE0", "text/xml; charset=windows-1255", u"x\u05D0"},
      {"C1 controls of windows-1250", "\x81\x83", "text/xml; charset=windows-1250", u"\u0081\u0083"},
      {"C1 controls of windows-874", "\x81", "text/xml; charset=windows-874", u"\u0081"},
      {"koi8-u is KOI8-RU", "\xAE\xBE", "text/xml; charset=koi8-u", u"\u045E\u040E"},
      {"macintosh", "\xC6\xF0", "text/xml; charset=macintosh", u"\u2206\uF8FF"},
      {"x-mac-cyrillic", "\xFF", "text/xml; charset=x-mac-cyrillic", u"\u20AC"},
      {"windows-1255 holam haser", "\xCA", "text/xml; charset=windows-1255", u"\u05BA"},
      {"windows-1258 keeps an accent apart", "a\xEC", "text/xml; charset=windows-1258", u"a\u0301"},
      {"windows-1255 keeps a point apart", "\xE0\xC8", "text/xml; charset=windows-1255", u"\u05D0\u05B8"},
      {"gb2312 is gb18030", "\xC4\xE3", "text/xml; charset=gb2312", u"\u4F60"},
      {"gbk is gb18030, four-byte sequences too", "\x81\x30\x81\x30", "text/xml; charset=gbk", u"\u0080"},
      {"ISO-2022-JP's katakana", "\x1B(I\x31\x1B(Bz", "text/xml; charset=iso-2022-jp", u"\uFF71z"},
      {"ISO-2022-JP ending in JIS X 0208", "a\x1B$B\x30\x21", "text/xml; charset=iso-2022-jp", u"a\u4E9C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeBody(c.body, c.contentType), c.text);
  }
}

// The charset as the MIME Sniffing Standard's MIME type parser reads it, and the declaration only as
// the XML grammar writes it; what names no encoding leaves the choice to what comes after it.
TEST(Decode, ReadsTheContentTypeAsAMimeTypeAndTheDeclarationByItsGrammar) {
  struct Row {
    const char* name;
    std::string start; // the body is this, then "<a>" "\xC4\xE0" "</a>"
    std::string contentType;
    std::string_view encoding;
  };
  const Row rows[] = {
      {"an empty charset, then one", "", "text/xml; charset=; charset=windows-1251", "windows-1251"},
      {"the first of two", "", "text/xml; charset=koi8-r; charset=windows-1251", "KOI8-R"},
      {"an unterminated quoted value", "", "text/xml; charset=\"windows-1251", "windows-1251"},
      {"an escaped quoted value", "", "text/xml; charset=\"windows\\-1251\"", "windows-1251"},
      {"text after the quotes", "", "text/xml; charset=\"windows-1251\"x; a=b", "windows-1251"},
      {"a charset inside another parameter's quotes", "", "text/xml; a=\"; charset=windows-1251\"", "UTF-8"},
      {"a charset inside quotes, then one", "", "text/xml; a=\"; charset=koi8-r\"; charset=windows-1251",
       "windows-1251"},
      {"no subtype", "", "text; charset=windows-1251", "UTF-8"},
      {"white space in the type", "", "text /xml; charset=windows-1251", "UTF-8"},
      {"white space before the name", "", "text/xml;   charset=windows-1251", "windows-1251"},
      {"white space after the name", "", "text/xml; charset =windows-1251", "UTF-8"},
      {"white space before the parameters", "", " text/xml ; CHARSET=windows-1251 ", "windows-1251"},
      {"a line break before '='", "<?xml version=\"1.0\" encoding\n=\r\n'windows-1251'?>", "", "windows-1251"},
      {"every part", "<?xml version='1.0' encoding='windows-1251' standalone='no' ?>", "", "windows-1251"},
      {"no '?>'", "<?xml version=\"1.0\"><!-- encoding=\"windows-1251\" ?>", "", "UTF-8"},
      {"no version", "<?xml encoding=\"windows-1251\"?>", "", "UTF-8"},
      {"another name ending in encoding", "<?xml version=\"1.0\" myencoding=\"windows-1251\"?>", "", "UTF-8"},
      {"standalone before the encoding", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"windows-1251\"?>", "",
       "UTF-8"},
      {"not at the very start", " <?xml version=\"1.0\" encoding=\"windows-1251\"?>", "", "UTF-8"},
      {"no white space before encoding", "<?xml version=\"1.0\"encoding=\"windows-1251\"?>", "", "UTF-8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string body = row.start + "<a>\xC4\xE0</a>";
    EXPECT_EQ(decodeBody(body, row.contentType), decodeAs(row.encoding, body));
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
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {" \t utf-8\r\n", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"cp1251", "windows-1251"},
      {"koi8", "KOI8-R"},
      {"Shift_JIS", "Shift_JIS"},
      {"utf-16", "UTF-16LE"},
      {"x-user-defined", "x-user-defined"},
      {"gb2312", "GBK"},
      {"big5-hkscs", "Big5"},
      {"iso-2022-kr", "replacement"},
      {"hz-gb-2312", "replacement"},
  };
  for (const auto& [label, encoding] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(encodingOfLabel(label), encoding);
  }
  for (const char* unknown : {"", "utf_8", "utf-8,", "none", "utf-8 utf8", "utf 8", "utf-7", "../../etc/x"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(encodingOfLabel(unknown), std::nullopt);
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
    const std::u16string text = decodeBody(high, contentType);
    ASSERT_EQ(text.size(), 128u) << "one character a byte";
    EXPECT_EQ(digestOf(text), digest);
  }
}

// The label table is generated; the decoders are written by hand, with the generated single-byte
// indexes. Every encoding a label names must reach one of them, on every system.
TEST(Decode, EveryEncodingTheLabelsNameHasADecoder) {
  for (const EncodingLabels& encoding : kEncodingLabels) {
    // UTF-16 is no ASCII superset.
    if (encoding.encoding.starts_with("UTF-16"))
      continue;
    SCOPED_TRACE(std::string(encoding.encoding));
    const std::string label(encoding.labels.substr(0, encoding.labels.find(' ')));
    EXPECT_TRUE(decodeAs(encoding.encoding, "<a>1</a>"));
    // The replacement encoding decodes any text to one error, so that its documents show nothing.
    EXPECT_EQ(decodeBody("<a>1</a>", "text/xml; charset=" + label),
              encoding.encoding == "replacement" ? u"\uFFFD" : u"<a>1</a>");
  }
}

// The standard's error cases, decoder by decoder: a lead byte at the end, a trail byte that is ASCII and
// read again, the bytes each reads again after an error, and the pointers whose code points are easily
// got wrong.
TEST(Decode, MultiByteErrorsAreTheStandardsOwn) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    const char* charset;
    std::string bytes;
    std::u16string text;
  };
  const Row rows[] = {
      {"gb18030: 0x80 is the euro sign", "gb18030", "\x80", u"\u20AC"},
      {"gbk: 0x80 is the euro sign", "gbk", "\x80", u"\u20AC"},
      {"gb18030: 0xFF is no lead byte", "gb18030", "\xFFz", u"\uFFFDz"},
      {"gb18030: a lead byte at the end", "gb18030", "a\x81", u"a\uFFFD"},
      {"gb18030: two bytes of four at the end, one error", "gb18030", "\x81\x30", u"\uFFFD"},
      {"gb18030: three bytes of four at the end, one error", "gb18030", "\x81\x30\x81", u"\uFFFD"},
      {"gb18030: a lead byte before '<'", "gb18030", "\x81<", u"\uFFFD<"},
      {"gb18030: 0x7F after a lead byte is kept", "gb18030", "\x81\x7F", u"\uFFFD\u007F"},
      {"gb18030: a digit and no third byte, both read again", "gb18030", "\x81\x30z", u"\uFFFD0z"},
      {"gb18030: no fourth digit, the last three read again", "gb18030", "\x81\x30\x81z", u"\uFFFD0\u4E83"},
      {"gb18030: the first four-byte pointer", "gb18030", "\x81\x30\x81\x30", u"\u0080"},
      {"gb18030: pointer 7457 is U+E7C7", "gb18030", "\x81\x35\xF4\x37", u"\uE7C7"},
      {"gb18030: the last pointer of the BMP", "gb18030", "\x84\x31\xA4\x39", u"\uFFFF"},
      {"gb18030: a pointer between the ranges, all four bytes taken", "gb18030", "\x84\x31\xA5\x30z", u"\uFFFDz"},
      {"gb18030: the first supplementary pointer", "gb18030", "\x90\x30\x81\x30", u"\U00010000"},
      {"gb18030: the last pointer", "gb18030", "\xE3\x32\x9A\x35", u"\U0010FFFF"},
      {"gb18030: beyond the last pointer", "gb18030", "\xE3\x32\x9A\x36", u"\uFFFD"},
      {"gb18030: 0xA3 0xA0 is the ideographic space", "gb18030", "\xA3\xA0", u"\u3000"},

      {"Big5: U+FFE3 and the ASCII letter after it", "big5", "\xA1\xC3\x41", u"\uFFE3A"},
      {"Big5: four pointers give two code points each", "big5", "\x88\x62\x88\x64\x88\xA3\x88\xA5",
       u"\u00CA\u0304\u00CA\u030C\u00EA\u0304\u00EA\u030C"},
      {"Big5: a code point beyond the BMP", "big5", "\x87\x45", u"\U00027267"},
      {"Big5: a lead byte before '<'", "big5", "\xA4<", u"\uFFFD<"},
      {"Big5: a trail byte in neither range and not ASCII is taken", "big5", "\xA4\xA0z", u"\uFFFDz"},
      {"Big5: a pointer without a character, its ASCII trail kept", "big5", "\x81\x40", u"\uFFFD@"},
      {"Big5: 0x80 and 0xFF are no lead bytes", "big5", "\x80\xFF", u"\uFFFD\uFFFD"},
      {"Big5: a lead byte at the end", "big5", "a\xA4", u"a\uFFFD"},

      {"EUC-JP: NEC's circled digits", "euc-jp", "\xAD\xA1\xAD\xA2\xAD\xA3", u"\u2460\u2461\u2462"},
      {"EUC-JP: halfwidth katakana", "euc-jp", "\x8E\xA1\x8E\xDF", u"\uFF61\uFF9F"},
      {"EUC-JP: 0x8E before a byte beyond katakana", "euc-jp", "\x8E\xE0z", u"\uFFFDz"},
      {"EUC-JP: 0x8E before an ASCII byte", "euc-jp", "\x8Ez", u"\uFFFDz"},
      {"EUC-JP: JIS X 0212 after 0x8F", "euc-jp", "\x8F\xB0\xA1", u"\u4E02"},
      {"EUC-JP: JIS X 0212 cut short, then JIS X 0208 again", "euc-jp", "\x8F\xB0z\xB0\xA1", u"\uFFFDz\u4E9C"},
      {"EUC-JP: a JIS X 0212 pointer without a character", "euc-jp", "\x8F\xA1\xA1", u"\uFFFD"},
      {"EUC-JP: 0x8F and a lead byte at the end, one error", "euc-jp", "\x8F\xA1", u"\uFFFD"},
      {"EUC-JP: a lead byte before '<'", "euc-jp", "\xA4<", u"\uFFFD<"},
      {"EUC-JP: 0x80 and 0xFF are no lead bytes", "euc-jp", "\x80\xFF", u"\uFFFD\uFFFD"},

      {"ISO-2022-JP: JIS X 0208 between escapes", "iso-2022-jp", "\x1B$B\x24\x22\x1B(B", u"\u3042"},
      {"ISO-2022-JP: ESC $ @ is JIS X 0208 too", "iso-2022-jp", "\x1B$@\x24\x22", u"\u3042"},
      {"ISO-2022-JP: Roman's yen sign and overline", "iso-2022-jp", "\\~\x1B(J\\~", u"\\~\u00A5\u203E"},
      {"ISO-2022-JP: katakana's last byte and one beyond", "iso-2022-jp", "\x1B(I\x21\x5F\x60", u"\uFF61\uFF9F\uFFFD"},
      {"ISO-2022-JP: an escape right after an escape", "iso-2022-jp", "\x1B(B\x1B(Ba", u"\uFFFDa"},
      {"ISO-2022-JP: escapes with text between", "iso-2022-jp", "\x1B(Ba\x1B(Bb", u"ab"},
      {"ISO-2022-JP: a switch that shows nothing before the next", "iso-2022-jp", "\x1B$B\x1B(B", u"\uFFFD"},
      {"ISO-2022-JP: ESC before a byte that starts no escape", "iso-2022-jp", "\x1Bz", u"\uFFFDz"},
      {"ISO-2022-JP: ESC $ before a byte that ends none, both read again", "iso-2022-jp", "\x1B$A", u"\uFFFD$A"},
      {"ISO-2022-JP: a broken escape goes back to JIS X 0208", "iso-2022-jp", "\x1B$B\x1B%\x22", u"\uFFFD\u30A2"},
      {"ISO-2022-JP: ESC at the end", "iso-2022-jp", "a\x1B", u"a\uFFFD"},
      {"ISO-2022-JP: ESC ( at the end", "iso-2022-jp", "a\x1B(", u"a\uFFFD("},
      {"ISO-2022-JP: a lead byte at the end", "iso-2022-jp", "\x1B$B\x30", u"\uFFFD"},
      {"ISO-2022-JP: an escape cuts a character short", "iso-2022-jp", "\x1B$B\x30\x1B(Bz", u"\uFFFDz"},
      {"ISO-2022-JP: a newline inside JIS X 0208", "iso-2022-jp", "\x1B$B\n", u"\uFFFD"},
      {"ISO-2022-JP: shift out and a byte beyond ASCII", "iso-2022-jp", "\x0E\x80", u"\uFFFD\uFFFD"},
      {"ISO-2022-JP: a pointer without a character", "iso-2022-jp", "\x1B$B\x29\x21", u"\uFFFD"},

      {"Shift_JIS: 0x80 is U+0080, 0xA0 and 0xFD are none", "shift_jis", "\x80\xA0\xFD", u"\u0080\uFFFD\uFFFD"},
      {"Shift_JIS: halfwidth katakana", "shift_jis", "\xA1\xDF", u"\uFF61\uFF9F"},
      {"Shift_JIS: NEC's and IBM's rows", "shift_jis", "\x87\x40\xFA\x40", u"\u2460\u2170"},
      {"Shift_JIS: the end-user-defined characters", "shift_jis", "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
      {"Shift_JIS: a lead byte before '<'", "shift_jis", "\x81<", u"\uFFFD<"},
      {"Shift_JIS: a lead byte at the end", "shift_jis", "a\x81", u"a\uFFFD"},

      {"EUC-KR: a pair without a character at the end", "euc-kr", "\xA2\xE8", u"\uFFFD"},
      {"EUC-KR: a pair without a character keeps what follows", "euc-kr", "<Name>Pump\xA2\xE8</Name><Value>0",
       u"<Name>Pump\uFFFD</Name><Value>0"},
      {"EUC-KR: the Unified Hangul Code's first syllable", "euc-kr", "\x81\x41", u"\uAC02"},
      {"EUC-KR: an ASCII trail in the range, without a character", "euc-kr", "\x81[", u"\uFFFD["},
      {"EUC-KR: a lead byte before '<'", "euc-kr", "\xB0<", u"\uFFFD<"},
      {"EUC-KR: a lead byte at the end", "euc-kr", "a\xB0", u"a\uFFFD"},
      {"EUC-KR: 0x80 and 0xFF are no lead bytes", "euc-kr", "\x80\xFF", u"\uFFFD\uFFFD"},

      {"iso-2022-kr is the replacement encoding", "iso-2022-kr", "\x1B$)C<a>1</a>", u"\uFFFD"},
      {"hz-gb-2312 is the replacement encoding", "hz-gb-2312", "~{<a>1</a>", u"\uFFFD"},
      {"the replacement encoding of nothing is nothing", "replacement", "", u""},

      {"UTF-16LE: a surrogate pair", "utf-16le", "\x3D\xD8\x00\xDE"s, u"\U0001F600"},
      {"UTF-16LE: a leading surrogate before a letter", "utf-16le", "\x00\xD8\x41\x00"s, u"\uFFFDA"},
      {"UTF-16BE: a trailing surrogate alone", "utf-16be", "\xDC\x00\x00\x41"s, u"\uFFFDA"},
      {"UTF-16BE: a leading surrogate before a pair", "utf-16be", "\xD8\x00\xD8\x00\xDC\x00"s, u"\uFFFD\U00010000"},
      {"UTF-16LE: a leading surrogate at the end", "utf-16le", "A\0\x00\xD8"s, u"A\uFFFD"},
      {"UTF-16LE: a leading surrogate and an odd byte, one error", "utf-16le", "\x00\xD8\x41"s, u"\uFFFD"},
      {"a UTF-16LE byte order mark, then a surrogate alone", "utf-8", "\xFF\xFE\x00\xD8"s, u"\uFFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(decodeBody(row.bytes, std::string("text/xml; charset=") + row.charset), row.text);
  }
}

void appendBytes(std::string& bytes, std::initializer_list<std::uint32_t> values) {
  for (const std::uint32_t value : values)
    bytes += static_cast<char>(value);
}

// The bytes of every pointer an encoding can spell, one after the other as one body, against the digest
// of what scripts/encoding-tables says the indexes give: each pointer's code point, or for a pointer
// without one U+FFFD, and then a two-byte sequence's trail byte if it is ASCII. Big5's four pointers of
// two code points and Shift_JIS's end-user-defined characters are among them.
TEST(Decode, EveryMultiByteEncodingDecodesEveryPointerAsItsIndexSays) {
  const std::map<std::string_view, std::uint64_t> digests = {
#include "tests/multi_byte_digests.inc"
  };
  struct PointerSpace {
    const char* name;
    const char* charset;
    std::string_view prefix; // ISO-2022-JP's switch to JIS X 0208
    std::uint32_t pointers;
    void (*append)(std::string& bytes, std::uint32_t pointer);
  };
  const PointerSpace spaces[] = {
      {"gb18030 two bytes", "gb18030", "", 126 * 190,
       [](std::string& bytes, std::uint32_t pointer) {
         const std::uint32_t trail = pointer % 190;
         appendBytes(bytes, {0x81 + pointer / 190, trail + (trail < 0x3F ? 0x40 : 0x41)});
       }},
      {"gb18030 four bytes", "gb18030", "", 126 * 10 * 126 * 10,
       [](std::string& bytes, std::uint32_t pointer) {
         appendBytes(bytes, {0x81 + pointer / 12600, 0x30 + pointer / 1260 % 10, 0x81 + pointer / 10 % 126,
                             0x30 + pointer % 10});
       }},
      {"Big5", "big5", "", 126 * 157,
       [](std::string& bytes, std::uint32_t pointer) {
         const std::uint32_t trail = pointer % 157;
         appendBytes(bytes, {0x81 + pointer / 157, trail + (trail < 0x3F ? 0x40 : 0x62)});
       }},
      {"EUC-JP jis0208", "euc-jp", "", 94 * 94,
       [](std::string& bytes, std::uint32_t pointer) {
         appendBytes(bytes, {0xA1 + pointer / 94, 0xA1 + pointer % 94});
       }},
      {"EUC-JP jis0212", "euc-jp", "", 94 * 94,
       [](std::string& bytes, std::uint32_t pointer) {
         appendBytes(bytes, {0x8F, 0xA1 + pointer / 94, 0xA1 + pointer % 94});
       }},
      {"ISO-2022-JP", "iso-2022-jp", "\x1B$B", 94 * 94,
       [](std::string& bytes, std::uint32_t pointer) {
         appendBytes(bytes, {0x21 + pointer / 94, 0x21 + pointer % 94});
       }},
      {"Shift_JIS", "shift_jis", "", 60 * 188,
       [](std::string& bytes, std::uint32_t pointer) {
         const std::uint32_t lead = pointer / 188;
         const std::uint32_t trail = pointer % 188;
         appendBytes(bytes, {lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41)});
       }},
      {"EUC-KR", "euc-kr", "", 126 * 190,
       [](std::string& bytes, std::uint32_t pointer) {
         appendBytes(bytes, {0x81 + pointer / 190, 0x41 + pointer % 190});
       }},
  };
  for (const PointerSpace& space : spaces) {
    SCOPED_TRACE(space.name);
    ASSERT_TRUE(digests.contains(space.name)) << "scripts/encoding-tables writes no digest of it";
    std::string body(space.prefix);
    for (std::uint32_t pointer = 0; pointer < space.pointers; ++pointer)
      space.append(body, pointer);
    EXPECT_EQ(digestOf(decodeBody(body, std::string("text/xml; charset=") + space.charset)), digests.at(space.name));
  }
}

} // namespace
} // namespace kalvoro::test
