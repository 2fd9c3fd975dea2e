// SPDX-License-Identifier: MIT
// Every encoding's decoder as the WHATWG Encoding Standard writes it: the bytes each reads, the index
// it looks a pointer up in, and the bytes it reads again after an error.
#include "link/decode.h"

#include "link/encoding_tables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace kalvoro {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isAscii(unsigned char byte) { return byte < 0x80; }

bool inRange(int byte, int low, int high) { return byte >= low && byte <= high; }

// The standard's input queue: bytes are read one by one, and the last ones read can be restored, read
// again after an error. The standard only ever restores the bytes it read last, in their order.
class ByteQueue {
public:
  explicit ByteQueue(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  unsigned char read() { return static_cast<unsigned char>(bytes_[at_++]); }
  void restore(std::size_t count) { at_ -= count; }

private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

void appendCodePoint(std::u16string& text, char32_t c) {
  if (c < 0x10000) {
    text += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (c >> 10));
    text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The code point a sequence decodes to, or an error where it has none (0).
void appendOrError(std::u16string& text, char32_t codePoint) {
  if (codePoint != 0)
    appendCodePoint(text, codePoint);
  else
    text += kReplacement;
}

// The end of a two-byte sequence: the code point its pointer has, else an error, after which a trail
// byte that is ASCII is read again (so that "<" after a stray lead byte still opens a tag).
void appendOrReject(std::u16string& text, ByteQueue& queue, char32_t codePoint, unsigned char trail) {
  if (codePoint == 0 && isAscii(trail))
    queue.restore(1);
  appendOrError(text, codePoint);
}

std::u16string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  text.reserve(bytes.size() / 2 + 1);
  ByteQueue queue(bytes);
  char16_t leadingSurrogate = 0;
  while (queue.left() >= 2) {
    const unsigned char first = queue.read();
    const unsigned char second = queue.read();
    const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (leadingSurrogate != 0) {
      const char16_t leading = leadingSurrogate;
      leadingSurrogate = 0;
      if (inRange(unit, 0xDC00, 0xDFFF)) {
        text += leading;
        text += unit;
      } else {
        queue.restore(2);
        text += kReplacement;
      }
    } else if (inRange(unit, 0xD800, 0xDBFF)) {
      leadingSurrogate = unit;
    } else {
      text += inRange(unit, 0xDC00, 0xDFFF) ? kReplacement : unit;
    }
  }
  // A byte left over and a leading surrogate without its trail are one error at the end, even together.
  if (!queue.atEnd() || leadingSurrogate != 0)
    text += kReplacement;
  return text;
}

std::u16string fromUtf16Le(std::string_view bytes) { return fromUtf16(bytes, false); }
std::u16string fromUtf16Be(std::string_view bytes) { return fromUtf16(bytes, true); }

// Bytes 0x80 to 0xFF stand for the private-use characters U+F780 to U+F7FF.
std::u16string fromUserDefined(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    text += static_cast<char16_t>(c < 0x80 ? c : 0xF700 + c);
  }
  return text;
}

std::u16string fromSingleByte(std::string_view bytes, const SingleByteIndex& index) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    text += c < 0x80 ? static_cast<char16_t>(c) : index.codePoints[c - 0x80];
  }
  return text;
}

// The four-byte form's pointer to its code point; 0 for a pointer that has none.
char32_t gb18030RangesCodePoint(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
    return 0;
  if (pointer == 7457)
    return 0xE7C7;
  // The first range starts at pointer 0, so every pointer has one at or before it.
  const auto after = std::upper_bound(kGb18030Ranges.begin(), kGb18030Ranges.end(), pointer,
                                      [](std::uint32_t p, const Gb18030Range& range) { return p < range.pointer; });
  const Gb18030Range& range = *std::prev(after);
  return range.codePoint + (pointer - range.pointer);
}

// gbk's decoder too.
std::u16string fromGb18030(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  unsigned char first = 0;
  unsigned char second = 0;
  unsigned char third = 0;
  while (!queue.atEnd()) {
    const unsigned char byte = queue.read();
    if (third != 0) {
      if (inRange(byte, 0x30, 0x39)) {
        const auto pointer = static_cast<std::uint32_t>(
            (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 + byte - 0x30);
        appendOrError(text, gb18030RangesCodePoint(pointer));
      } else {
        queue.restore(3); // second, third and this byte
        text += kReplacement;
      }
      first = second = third = 0;
    } else if (second != 0) {
      if (inRange(byte, 0x81, 0xFE)) {
        third = byte;
      } else {
        queue.restore(2); // second and this byte
        first = second = 0;
        text += kReplacement;
      }
    } else if (first != 0 && inRange(byte, 0x30, 0x39)) {
      second = byte;
    } else if (first != 0) {
      const unsigned char leading = first;
      first = 0;
      const int offset = byte < 0x7F ? 0x40 : 0x41;
      const bool trail = inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFE);
      appendOrReject(text, queue, trail ? kGb18030Index.codePoint((leading - 0x81) * 190 + (byte - offset)) : 0, byte);
    } else if (isAscii(byte)) {
      text += static_cast<char16_t>(byte);
    } else if (byte == 0x80) {
      text += u'\u20AC';
    } else if (byte != 0xFF) {
      first = byte;
    } else {
      text += kReplacement;
    }
  }
  if (first != 0 || second != 0 || third != 0)
    text += kReplacement;
  return text;
}

// The pointers that stand for two code points, a letter and a combining mark.
struct Big5Pair {
  std::uint32_t pointer;
  char16_t letter;
  char16_t mark;
};
constexpr Big5Pair kBig5Pairs[] = {
    {1133, 0x00CA, 0x0304},
    {1135, 0x00CA, 0x030C},
    {1164, 0x00EA, 0x0304},
    {1166, 0x00EA, 0x030C},
};

std::u16string fromBig5(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  unsigned char leading = 0;
  while (!queue.atEnd()) {
    const unsigned char byte = queue.read();
    if (leading != 0) {
      const unsigned char lead = leading;
      leading = 0;
      char32_t codePoint = 0;
      if (inRange(byte, 0x40, 0x7E) || inRange(byte, 0xA1, 0xFE)) {
        const int offset = byte < 0x7F ? 0x40 : 0x62;
        const auto pointer = static_cast<std::uint32_t>((lead - 0x81) * 157 + (byte - offset));
        const auto* pair = std::find_if(std::begin(kBig5Pairs), std::end(kBig5Pairs),
                                        [pointer](const Big5Pair& p) { return p.pointer == pointer; });
        if (pair != std::end(kBig5Pairs)) {
          text += pair->letter;
          text += pair->mark;
          continue;
        }
        codePoint = kBig5Index.codePoint(pointer);
      }
      appendOrReject(text, queue, codePoint, byte);
    } else if (isAscii(byte)) {
      text += static_cast<char16_t>(byte);
    } else if (inRange(byte, 0x81, 0xFE)) {
      leading = byte;
    } else {
      text += kReplacement;
    }
  }
  if (leading != 0)
    text += kReplacement;
  return text;
}

std::u16string fromEucJp(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  bool jis0212 = false;
  unsigned char leading = 0;
  while (!queue.atEnd()) {
    const unsigned char byte = queue.read();
    if (leading == 0x8E && inRange(byte, 0xA1, 0xDF)) {
      leading = 0;
      text += static_cast<char16_t>(0xFF61 - 0xA1 + byte);
    } else if (leading == 0x8F && inRange(byte, 0xA1, 0xFE)) {
      jis0212 = true;
      leading = byte;
    } else if (leading != 0) {
      const unsigned char lead = leading;
      leading = 0;
      char32_t codePoint = 0;
      if (inRange(lead, 0xA1, 0xFE) && inRange(byte, 0xA1, 0xFE))
        codePoint = (jis0212 ? kJis0212Index : kJis0208Index).codePoint((lead - 0xA1) * 94 + byte - 0xA1);
      jis0212 = false;
      appendOrReject(text, queue, codePoint, byte);
    } else if (isAscii(byte)) {
      text += static_cast<char16_t>(byte);
    } else if (byte == 0x8E || byte == 0x8F || inRange(byte, 0xA1, 0xFE)) {
      leading = byte;
    } else {
      text += kReplacement;
    }
  }
  if (leading != 0)
    text += kReplacement;
  return text;
}

enum class Iso2022JpState : std::uint8_t { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

// The character of a byte in the ASCII, Roman or katakana state; U+FFFD, an error, where the state has none.
char16_t iso2022JpCharacter(Iso2022JpState state, int byte) {
  if (state == Iso2022JpState::Katakana)
    return inRange(byte, 0x21, 0x5F) ? static_cast<char16_t>(0xFF61 - 0x21 + byte) : kReplacement;
  if (byte > 0x7F || byte == 0x0E || byte == 0x0F)
    return kReplacement;
  if (state == Iso2022JpState::Roman && byte == 0x5C)
    return 0x00A5;
  if (state == Iso2022JpState::Roman && byte == 0x7E)
    return 0x203E;
  return static_cast<char16_t>(byte);
}

// The state an escape sequence ESC `lead` `byte` switches to, if it is one.
std::optional<Iso2022JpState> iso2022JpEscape(unsigned char lead, int byte) {
  if (lead == 0x28 && byte == 0x42)
    return Iso2022JpState::Ascii;
  if (lead == 0x28 && byte == 0x4A)
    return Iso2022JpState::Roman;
  if (lead == 0x28 && byte == 0x49)
    return Iso2022JpState::Katakana;
  if (lead == 0x24 && (byte == 0x40 || byte == 0x42))
    return Iso2022JpState::LeadByte;
  return std::nullopt;
}

std::u16string fromIso2022Jp(std::string_view bytes) {
  using State = Iso2022JpState;
  constexpr int kEndOfQueue = -1;
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  State state = State::Ascii;
  State outputState = State::Ascii;
  unsigned char leading = 0;
  // Whether the last thing read was an escape sequence: one right after another is an error.
  bool output = false;
  while (true) {
    const int byte = queue.atEnd() ? kEndOfQueue : queue.read();
    switch (state) {
    case State::Ascii:
    case State::Roman:
    case State::Katakana:
    case State::LeadByte:
      if (byte == 0x1B) {
        state = State::EscapeStart;
        break;
      }
      if (byte == kEndOfQueue)
        return text;
      output = false;
      if (state != State::LeadByte) {
        text += iso2022JpCharacter(state, byte);
      } else if (inRange(byte, 0x21, 0x7E)) {
        leading = static_cast<unsigned char>(byte);
        state = State::TrailByte;
      } else {
        text += kReplacement;
      }
      break;
    case State::TrailByte:
      // An escape sequence cuts the character short; after anything else the next lead byte follows.
      state = byte == 0x1B ? State::EscapeStart : State::LeadByte;
      appendOrError(text, inRange(byte, 0x21, 0x7E) ? kJis0208Index.codePoint((leading - 0x21) * 94 + byte - 0x21) : 0);
      break;
    case State::EscapeStart:
      if (byte == 0x24 || byte == 0x28) {
        leading = static_cast<unsigned char>(byte);
        state = State::Escape;
        break;
      }
      if (byte != kEndOfQueue)
        queue.restore(1);
      output = false;
      state = outputState;
      text += kReplacement;
      break;
    case State::Escape: {
      const unsigned char lead = std::exchange(leading, 0);
      if (const auto switched = iso2022JpEscape(lead, byte)) {
        state = outputState = *switched;
        if (std::exchange(output, true))
          text += kReplacement;
        break;
      }
      queue.restore(byte == kEndOfQueue ? 1 : 2); // the lead, and this byte
      output = false;
      state = outputState;
      text += kReplacement;
      break;
    }
    }
  }
}

std::u16string fromShiftJis(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  unsigned char leading = 0;
  while (!queue.atEnd()) {
    const unsigned char byte = queue.read();
    if (leading != 0) {
      const unsigned char lead = leading;
      leading = 0;
      char32_t codePoint = 0;
      if (inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFC)) {
        const int offset = byte < 0x7F ? 0x40 : 0x41;
        const int leadingOffset = lead < 0xA0 ? 0x81 : 0xC1;
        const auto pointer = static_cast<std::uint32_t>((lead - leadingOffset) * 188 + byte - offset);
        // Windows' end-user-defined characters, in the private use area.
        codePoint = inRange(static_cast<int>(pointer), 8836, 10715) ? 0xE000 - 8836 + pointer
                                                                    : kJis0208Index.codePoint(pointer);
      }
      appendOrReject(text, queue, codePoint, byte);
    } else if (isAscii(byte) || byte == 0x80) {
      text += static_cast<char16_t>(byte);
    } else if (inRange(byte, 0xA1, 0xDF)) {
      text += static_cast<char16_t>(0xFF61 - 0xA1 + byte);
    } else if (inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xFC)) {
      leading = byte;
    } else {
      text += kReplacement;
    }
  }
  if (leading != 0)
    text += kReplacement;
  return text;
}

std::u16string fromEucKr(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  ByteQueue queue(bytes);
  unsigned char leading = 0;
  while (!queue.atEnd()) {
    const unsigned char byte = queue.read();
    if (leading != 0) {
      const unsigned char lead = leading;
      leading = 0;
      const char32_t codePoint =
          inRange(byte, 0x41, 0xFE) ? kEucKrIndex.codePoint((lead - 0x81) * 190 + (byte - 0x41)) : 0;
      appendOrReject(text, queue, codePoint, byte);
    } else if (isAscii(byte)) {
      text += static_cast<char16_t>(byte);
    } else if (inRange(byte, 0x81, 0xFE)) {
      leading = byte;
    } else {
      text += kReplacement;
    }
  }
  if (leading != 0)
    text += kReplacement;
  return text;
}

// The encodings whose labels serve attacks that hide text from a filter: any text is one error.
std::u16string fromReplacement(std::string_view bytes) { return bytes.empty() ? u"" : u"\uFFFD"; }

struct Decoder {
  std::string_view encoding;
  std::u16string (*decode)(std::string_view bytes);
};

constexpr Decoder kDecoders[] = {
    {"UTF-8", fromUtf8},   {"UTF-16LE", fromUtf16Le},        {"UTF-16BE", fromUtf16Be},
    {"GBK", fromGb18030},  {"gb18030", fromGb18030},         {"Big5", fromBig5},
    {"EUC-JP", fromEucJp}, {"ISO-2022-JP", fromIso2022Jp},   {"Shift_JIS", fromShiftJis},
    {"EUC-KR", fromEucKr}, {"replacement", fromReplacement}, {"x-user-defined", fromUserDefined},
};

} // namespace

std::u16string fromUtf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      text += static_cast<char16_t>(lead);
      continue;
    }
    int continuations = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      c = lead & 0x0F;
      low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
      high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      c = lead & 0x07;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
      text += kReplacement;
      continue;
    }
    bool complete = true;
    for (int k = 0; k < continuations; ++k) {
      const auto next = i < size ? static_cast<unsigned char>(bytes[i]) : 0;
      if (i >= size || next < low || next > high) {
        complete = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++i;
    }
    if (complete)
      appendCodePoint(text, c);
    else
      text += kReplacement;
  }
  return text;
}

std::optional<std::u16string> decodeAs(std::string_view encoding, std::string_view bytes) {
  for (const auto& [name, decode] : kDecoders)
    if (name == encoding)
      return decode(bytes);
  for (const SingleByteIndex& index : kSingleByteIndexes)
    if (index.encoding == encoding)
      return fromSingleByte(bytes, index);
  return std::nullopt;
}

} // namespace kalvoro
