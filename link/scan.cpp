// SPDX-License-Identifier: MIT
// The status document scan: channels and fields found by their tags, their texts with XML's references
// decoded; no parser beyond that.
#include "link/scan.h"

#include "link/channels.h"
#include "link/number.h"
#include "link/status.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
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
// or nothing when none starts there.
std::optional<std::size_t> pastSection(std::u16string_view document, std::size_t at) {
  // Both start "<!", which most tags do not: the scan passes every tag so.
  if (at + 1 >= document.size() || document[at + 1] != u'!')
    return std::nullopt;
  for (const Section& section : {kComment, kCdata})
    if (document.substr(at).starts_with(section.start)) {
      const std::size_t end = document.find(section.end, at + section.start.size());
      return end == kNone ? kNone : end + section.end.size();
    }
  return std::nullopt;
}

// The first end tag "</name" in [from, to) outside comments and CDATA, where the name ends with the
// tag's end or white space: "</Output1" is not found in "</Output10>".
std::size_t findEndTag(std::u16string_view document, std::size_t from, std::size_t to, std::u16string_view name) {
  constexpr std::u16string_view open = u"</";
  for (std::size_t at = document.find(u'<', from); at < to; at = document.find(u'<', at + 1)) {
    if (const auto past = pastSection(document, at)) {
      if (*past == kNone || *past > to)
        return kNone;
      at = *past - 1;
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

// The start tag of the child element `name` of the content [from, to): the elements before it are passed
// over whole, so that a tag in another field's text is not taken for it. kNone when there is none.
std::size_t findChild(std::u16string_view document, std::size_t from, std::size_t to, std::u16string_view name) {
  for (std::size_t at = document.find(u'<', from); at < to; at = document.find(u'<', at)) {
    if (const auto past = pastSection(document, at)) {
      at = *past;
      continue;
    }
    if (at + 1 < to && (document[at + 1] == u'/' || document[at + 1] == u'?' || document[at + 1] == u'!')) {
      ++at; // a stray end tag, a processing instruction or a declaration
      continue;
    }
    std::size_t nameEnd = at + 1;
    while (nameEnd < to && document[nameEnd] != u'>' && document[nameEnd] != u'/' && !isXmlSpace(document[nameEnd]))
      ++nameEnd;
    const std::u16string_view tagName = document.substr(at + 1, nameEnd - at - 1);
    if (tagName == name)
      return at;
    if (tagName.empty()) {
      ++at; // a "<" that opens no tag
      continue;
    }
    const auto content = contentAt(document, at, to, tagName);
    if (!content)
      return kNone;
    at = content->end; // from its end tag on
  }
  return kNone;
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
// ("DigitalInput1"), and each key's place in the scan's order.
struct GroupNames {
  std::span<const ChannelField> fields;
  std::vector<std::u16string> keys;
};

struct ScanNames {
  std::vector<GroupNames> groups;
  std::unordered_map<std::u16string_view, std::size_t> order;
};

const ScanNames& scanNames() {
  static const auto names = [] {
    ScanNames spelled;
    for (const ChannelGroup& group : kChannelGroups) {
      GroupNames& keys = spelled.groups.emplace_back(GroupNames{group.fields, {}});
      for (int n = 1; n <= group.channels; ++n)
        keys.keys.push_back(std::u16string(group.element) + toDecimal(n));
    }
    // Views of the keys, which stay where they are from here on.
    for (const GroupNames& group : spelled.groups)
      for (const std::u16string& key : group.keys)
        spelled.order.emplace(key, spelled.order.size());
    return spelled;
  }();
  return names;
}

// Where each channel's element starts, in the scan's order: the first start tag "<name" outside comments
// and CDATA whose name ends with the tag's end, white space or "/" ("<Output1" is not "<Output10>"), for
// all channels in one walk of the document.
std::vector<std::size_t> channelStarts(std::u16string_view document) {
  const auto& order = scanNames().order;
  std::vector<std::size_t> starts(order.size(), kNone);
  std::size_t found = 0;
  for (std::size_t at = document.find(u'<'); at != kNone && found < starts.size(); at = document.find(u'<', at + 1)) {
    if (const auto past = pastSection(document, at)) {
      if (*past == kNone)
        break;
      at = *past - 1;
      continue;
    }
    std::size_t nameEnd = at + 1;
    while (nameEnd < document.size() && document[nameEnd] != u'>' && document[nameEnd] != u'/' &&
           !isXmlSpace(document[nameEnd]))
      ++nameEnd;
    // An end tag's name starts at its "/", which ends the name here: an empty name, passed over at once.
    if (nameEnd == at + 1 || nameEnd == document.size())
      continue;
    const auto key = order.find(document.substr(at + 1, nameEnd - at - 1));
    if (key != order.end() && starts[key->second] == kNone) {
      starts[key->second] = at;
      ++found;
    }
  }
  return starts;
}

// Each channel is the first element of its name anywhere in the document, each field the first child
// element of its name in its channel, and a field's text runs to its own end tag. Gives the reason the
// scan stopped, or nothing when it read every channel.
std::optional<std::u16string> scanInto(ModuleState& state, std::u16string_view document) {
  const auto notStatusDocument = [](std::u16string_view what, std::u16string_view fault) {
    return std::u16string(reason::kNotStatusDocument) + std::u16string(what) + std::u16string(fault);
  };
  const std::vector<std::size_t> starts = channelStarts(document);
  std::size_t next = 0;
  for (const GroupNames& group : scanNames().groups) {
    for (int n = 1; n <= static_cast<int>(group.keys.size()); ++n) {
      const std::u16string& key = group.keys[n - 1];
      const std::size_t channelStart = starts[next++];
      if (channelStart == kNone)
        return notStatusDocument(u"<" + key + u">", u" is missing");
      const auto channel = contentAt(document, channelStart, document.size(), key);
      if (!channel)
        return notStatusDocument(u"</" + key + u">", u" is missing");
      for (const ChannelField& field : group.fields) {
        const auto fieldFault = [&](std::u16string_view tag, std::u16string_view fault) {
          return notStatusDocument(std::u16string(tag) + std::u16string(field.element) + u"> of <" + key + u">", fault);
        };
        const std::size_t fieldStart = findChild(document, channel->begin, channel->end, field.element);
        if (fieldStart == kNone)
          return fieldFault(u"<", u" is missing");
        const auto value = contentAt(document, fieldStart, channel->end, field.element);
        if (!value)
          return fieldFault(u"</", u" is missing");
        if (value->begin + 1 > kMaxScanPosition)
          return fieldFault(u"<", u" stands beyond the 32767th character");
        if (!field.store(state, n, textOf(document.substr(value->begin, value->end - value->begin))))
          return fieldFault(u"<", u" is not 0 or 1");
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
