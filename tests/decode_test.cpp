// SPDX-License-Identifier: MIT
// Decoding the module's answer: where the encoding comes from, which ones are known, malformed bytes.
#include "link/decode.h"

#include <gtest/gtest.h>

namespace kalvoro::test {
namespace {

struct Case {
  const char* name;
  std::string body;
  std::string contentType;
  std::optional<std::u16string> text;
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
      {"unknown charset", "abc", "text/xml; charset=x-no-such-thing", std::nullopt},
      {"charset that is not a plain label", "abc", "text/xml; charset=../../etc/x", std::nullopt},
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
    EXPECT_EQ(fromUtf8(c.body), *c.text);
  }
}

TEST(Decode, UndefinedSingleByteCodeBecomesReplacement) {
  // 0x98 has no character in windows-1251.
  EXPECT_EQ(decodeBody("a\x98z", "text/xml; charset=windows-1251"), u"a\uFFFDz");
}

} // namespace
} // namespace kalvoro::test
