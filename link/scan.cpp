// SPDX-License-Identifier: MIT
// The status document scan: channels and fields found by their tags, their texts with XML's references
// decoded; no parser beyond that.
#include "link/scan.h"

#include "link/channels.h"
#include "link/number.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kalvoro {
namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

// Comments and CDATA sections: text that no tag is looked for in.
struct Section {
  std::u16string_view start;
  std::u16string_view end;
};
constexpr Section kComment{u"<!--", u"-->"};
constexpr Section kCdata{u"<![CDATA[", u"]]>"};

bool isXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The index just past the comment or CDATA section that starts at `at` (kNone when it is not closed),
// or `at` itself when none starts there. A plain index rather than an optional one: the scan asks at
// every tag.
std::size_t pastSection(std::u16string_view document, std::size_t at) {
  // Both start "<!", which most tags do not.
  if (at + 1 >= document.size() || document[at + 1] != u'!')
    return at;
  for (const Section& section : {kComment, kCdata})
    if (document.substr(at).starts_with(section.start)) {
      const std::size_t end = document.find(section.end, at + section.start.size());
      return end == kNone ? kNone : end + section.end.size();
    }
  return at;
}

// The first end tag "</name" in [from, to) outside comments and CDATA, where the name ends with the
// tag's end or white space: "</Output1" is not found in "</Output10>".
std::size_t findEndTag(std::u16string_view document, std::size_t from, std::size_t to, std::u16string_view name) {
  constexpr std::u16string_view open = u"</";
  for (std::size_t at = document.find(u'<', from); at < to; at = document.find(u'<', at + 1)) {
    if (const std::size_t past = pastSection(document, at); past != at) {
      if (past == kNone || past > to)
        return kNone;
      at = past - 1;
      continue;
    }
    const std::u16string_view tag = document.substr(at, to - at);
    const std::size_t nameEnd = open.size() + name.size();
    if (tag.starts_with(open) && tag.substr(open.size()).starts_with(name) && nameEnd < tag.size() &&
        (tag[nameEnd] == u'>' || isXmlSpace(tag[nameEnd])))
      return at;
  }
  return kNone;
}

// Where the name of the tag whose "<" stands at `at` ends, before `to`: at the tag's end, white space or "/".
std::size_t tagNameEnd(std::u16string_view document, std::size_t at, std::size_t to) {
  std::size_t end = at + 1;
  while (end < to && document[end] != u'>' && document[end] != u'/' && !isXmlSpace(document[end]))
    ++end;
  return end;
}

// A start tag: where it ends, and whether it is an element's whole ("<Name/>").
struct StartTag {
  std::size_t end;
  bool empty;
};

// The start tag at `at`, which ends at the first ">" outside its attributes' quotes before `to`.
std::optional<StartTag> startTagAt(std::u16string_view document, std::size_t at, std::size_t to) {
  char16_t quote = 0;
  for (std::size_t i = at + 1; i < to; ++i) {
    const char16_t c = document[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      return StartTag{i + 1, document[i - 1] == u'/'};
    }
  }
  return std::nullopt;
}

// An element's content: [begin, end) of the document.
struct Content {
  std::size_t begin;
  std::size_t end;
};

// The content of the element whose start tag stands at `at`, up to its first end tag before `to`.
std::optional<Content> contentAt(std::u16string_view document, std::size_t at, std::size_t to,
                                 std::u16string_view name) {
  const auto tag = startTagAt(document, at, to);
  if (!tag)
    return std::nullopt;
  if (tag->empty)
    return Content{tag->end, tag->end};
  const std::size_t end = findEndTag(document, tag->end, to, name);
  if (end == kNone)
    return std::nullopt;
  return Content{tag->end, end};
}

constexpr std::size_t kMostFields = [] {
  std::size_t most = 0;
  for (const ChannelGroup& group : kChannelGroups)
    most = std::max(most, group.fields.size());
  return most;
}();

// A field's element among its channel's children: its content, unless it does not close.
struct FieldElement {
  std::optional<Content> content;
};
using FieldElements = std::array<std::optional<FieldElement>, kMostFields>;

// The first child element of each field's name in the content [from, to), in the fields' order; nothing
// for a field that none stands for. The elements between are passed over whole, so that a tag in another
// field's text is not taken for one; past a child that does not close, nothing more is found.
FieldElements fieldElements(std::u16string_view document, std::size_t from, std::size_t to,
                            std::span<const ChannelField> fields) {
  FieldElements found;
  for (std::size_t at = document.find(u'<', from); at < to; at = document.find(u'<', at)) {
    if (const std::size_t past = pastSection(document, at); past != at) {
      at = past;
      continue;
    }
    if (at + 1 < to && (document[at + 1] == u'/' || document[at + 1] == u'?' || document[at + 1] == u'!')) {
      ++at; // a stray end tag, a processing instruction or a declaration
      continue;
    }
    const std::size_t nameEnd = tagNameEnd(document, at, to);
    const std::u16string_view tagName = document.substr(at + 1, nameEnd - at - 1);
    if (tagName.empty()) {
      ++at; // a "<" that opens no tag
      continue;
    }
    const auto content = contentAt(document, at, to, tagName);
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (!found[f] && fields[f].element == tagName)
        found[f] = FieldElement{content};
    if (!content)
      break;
    at = content->end; // from its end tag on
  }
  return found;
}

bool isXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int digitValue(char16_t c, bool hexadecimal) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (hexadecimal && c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (hexadecimal && c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// The character the reference at the start of `text` stands for, and the reference's length: one of
// the five predefined entities, or a character reference to a character XML allows.
std::optional<std::pair<char32_t, std::size_t>> referenceAt(std::u16string_view text) {
  static constexpr std::pair<std::u16string_view, char16_t> kPredefined[] = {
      {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
  for (const auto& [entity, character] : kPredefined)
    if (text.starts_with(entity))
      return std::pair{char32_t{character}, entity.size()};
  if (!text.starts_with(u"&#"))
    return std::nullopt;
  const bool hexadecimal = text.size() > 2 && text[2] == u'x';
  const std::size_t digits = hexadecimal ? 3 : 2;
  std::size_t end = digits;
  char32_t value = 0;
  for (; end < text.size() && digitValue(text[end], hexadecimal) >= 0; ++end) {
    value = value * (hexadecimal ? 16 : 10) + static_cast<char32_t>(digitValue(text[end], hexadecimal));
    if (value > 0x10FFFF)
      return std::nullopt;
  }
  if (end == digits || end == text.size() || text[end] != u';' || !isXmlCharacter(value))
    return std::nullopt;
  return std::pair{value, end + 1};
}

void append(std::u16string& text, char32_t c) {
  if (c < 0x10000) {
    text += static_cast<char16_t>(c);
    return;
  }
  text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
  text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
}

// A field's text as the module meant it: references decoded, CDATA sections as their text, and any
// other "&" or markup as sent.
std::u16string textOf(std::u16string_view raw) {
  std::u16string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw.substr(i).starts_with(kCdata.start)) {
      const std::size_t begin = i + kCdata.start.size();
      const std::size_t end = raw.find(kCdata.end, begin);
      text += raw.substr(begin, end - begin);
      i = end == kNone ? raw.size() : end + kCdata.end.size();
    } else if (const auto reference = raw[i] == u'&' ? referenceAt(raw.substr(i)) : std::nullopt) {
      append(text, reference->first);
      i += reference->second;
    } else {
      text += raw[i++];
    }
  }
  return text;
}

// What the scan looks for, spelled out once from the channel table: each channel's key
// ("DigitalInput1").
struct GroupNames {
  std::span<const ChannelField> fields;
  std::vector<std::u16string> keys;
};

const std::vector<GroupNames>& scanNames() {
  static const auto names = [] {
    std::vector<GroupNames> groups;
    for (const ChannelGroup& group : kChannelGroups) {
      GroupNames& spelled = groups.emplace_back(GroupNames{group.fields, {}});
      for (int n = 1; n <= group.channels; ++n)
        spelled.keys.push_back(std::u16string(group.element) + toDecimal(n));
    }
    return groups;
  }();
  return names;
}

constexpr std::size_t kChannelCount = [] {
  std::size_t count = 0;
  for (const ChannelGroup& group : kChannelGroups)
    count += static_cast<std::size_t>(group.channels);
  return count;
}();

// The channel a tag's name is the key of, by its place in the scan's order: a group's element and one of
// its indices in decimal without leading zeros ("Output12", not "Output012"); kNone for any other name.
std::size_t channelNamed(std::u16string_view name) {
  std::size_t first = 0;
  for (const ChannelGroup& group : kChannelGroups) {
    if (name.starts_with(group.element)) {
      const std::u16string_view digits = name.substr(group.element.size());
      // Past the group's last index it stays past it, whatever follows.
      int n = 0;
      for (const char16_t c : digits)
        n = c >= u'0' && c <= u'9' && n <= group.channels ? n * 10 + (c - u'0') : group.channels + 1;
      if (!digits.empty() && digits.front() != u'0' && n <= group.channels)
        return first + static_cast<std::size_t>(n) - 1;
    }
    first += static_cast<std::size_t>(group.channels);
  }
  return kNone;
}

// Where each channel's element starts, in the scan's order: the first start tag "<name" outside comments
// and CDATA whose name ends with the tag's end, white space or "/" ("<Output1" is not "<Output10>"), for
// all channels in one walk of the document.
std::vector<std::size_t> channelStarts(std::u16string_view document) {
  std::vector<std::size_t> starts(kChannelCount, kNone);
  std::size_t found = 0;
  for (std::size_t at = document.find(u'<'); at != kNone && found < starts.size(); at = document.find(u'<', at + 1)) {
    if (const std::size_t past = pastSection(document, at); past != at) {
      if (past == kNone)
        break;
      at = past - 1;
      continue;
    }
    const std::size_t nameEnd = tagNameEnd(document, at, document.size());
    // An end tag's name starts at its "/", which ends the name here: an empty name, passed over at once.
    if (nameEnd == at + 1 || nameEnd == document.size())
      continue;
    const std::size_t channel = channelNamed(document.substr(at + 1, nameEnd - at - 1));
    if (channel != kNone && starts[channel] == kNone) {
      starts[channel] = at;
      ++found;
    }
  }
  return starts;
}

// Each channel is the first element of its name anywhere in the document, each field the first child
// element of its name in its channel, and a field's text runs to its own end tag. Gives why the scan
// stopped, or nothing when it read every channel.
std::optional<Failure> scanInto(ModuleState& state, std::u16string_view document) {
  const std::vector<std::size_t> starts = channelStarts(document);
  std::size_t next = 0;
  for (const GroupNames& group : scanNames()) {
    for (int n = 1; n <= static_cast<int>(group.keys.size()); ++n) {
      const std::u16string& key = group.keys[n - 1];
      const std::size_t channelStart = starts[next++];
      if (channelStart == kNone)
        return Failure{.kind = FailureKind::ChannelMissing, .channel = key};
      const auto channel = contentAt(document, channelStart, document.size(), key);
      if (!channel)
        return Failure{.kind = FailureKind::ChannelEndMissing, .channel = key};
      const FieldElements elements = fieldElements(document, channel->begin, channel->end, group.fields);
      for (std::size_t f = 0; f < group.fields.size(); ++f) {
        const ChannelField& field = group.fields[f];
        const auto fieldFault = [&](FailureKind kind) {
          return Failure{.kind = kind, .channel = key, .field = std::u16string(field.element)};
        };
        const std::optional<FieldElement>& element = elements[f];
        if (!element)
          return fieldFault(FailureKind::FieldMissing);
        const auto& value = element->content;
        if (!value)
          return fieldFault(FailureKind::FieldEndMissing);
        if (value->begin + 1 > kMaxScanPosition)
          return fieldFault(FailureKind::FieldTooFar);
        if (!field.store(state, n, textOf(document.substr(value->begin, value->end - value->begin))))
          return fieldFault(FailureKind::NotABoxState);
      }
    }
  }
  return std::nullopt;
}

} // namespace

Scanned scan(std::u16string_view document) {
  Scanned scanned;
  scanned.failure = scanInto(scanned.state, document);
  return scanned;
}

} // namespace kalvoro
