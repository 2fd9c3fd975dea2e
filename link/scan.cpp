// SPDX-License-Identifier: MIT
// The status document scan: plain substring searches from a moving cursor, no XML parsing.
#include "link/scan.h"

#include "link/channels.h"
#include "link/number.h"
#include "link/status.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvoro {
namespace {

constexpr std::u16string_view kValueEnd = u"</";

// The index just past the first occurrence of pattern at or after from. A pattern that is not there
// fails the scan: going on from an earlier index would show another channel's fields.
std::optional<std::size_t> endOfNext(std::u16string_view document, std::size_t from, std::u16string_view pattern) {
  const std::size_t found = document.find(pattern, from);
  if (found == std::u16string_view::npos)
    return std::nullopt;
  return found + pattern.size();
}

// What the scan looks for, spelled out once from the channel table: each group's field tags ("Name>")
// and each channel's key ("DigitalInput1") and closing tag.
struct ChannelNames {
  std::u16string key;
  std::u16string closingTag; // "</DigitalInput1>"
};
struct GroupNames {
  std::span<const ChannelField> fields;
  std::vector<std::u16string> tags;
  std::vector<ChannelNames> channels;
};

const std::vector<GroupNames>& scanNames() {
  static const auto names = [] {
    std::vector<GroupNames> groups;
    for (const ChannelGroup& group : kChannelGroups) {
      GroupNames& spelled = groups.emplace_back(GroupNames{group.fields, {}, {}});
      for (const ChannelField& field : group.fields)
        spelled.tags.push_back(std::u16string(field.element) + u'>');
      for (int n = 1; n <= group.channels; ++n) {
        const std::u16string key = std::u16string(group.element) + toDecimal(n);
        spelled.channels.push_back({key, u"</" + key + u'>'});
      }
    }
    return groups;
  }();
  return names;
}

// A cursor moves through the document: each channel is looked for from the end of the one before it,
// each field from the end of the field before it; a value runs from the end of its tag to the next "</".
// A field is taken only from inside its channel's element, before the channel's closing tag, so that a
// field the module left out fails the scan instead of being taken from the next channel. Gives the
// reason the scan stopped, or nothing when it read every channel.
std::optional<std::u16string> scanInto(ModuleState& state, std::u16string_view document) {
  const auto notStatusDocument = [](std::u16string_view what, std::u16string_view fault) {
    return std::u16string(reason::kNotStatusDocument) + std::u16string(what) + std::u16string(fault);
  };
  for (const GroupNames& group : scanNames()) {
    std::size_t cursor = 0;
    for (int n = 1; n <= static_cast<int>(group.channels.size()); ++n) {
      const ChannelNames& channel = group.channels[n - 1];
      const auto channelStart = endOfNext(document, cursor, channel.key);
      if (!channelStart)
        return notStatusDocument(u"<" + channel.key + u">", u" is missing");
      cursor = *channelStart;
      const std::size_t channelEnd = document.find(channel.closingTag, cursor);
      if (channelEnd == std::u16string_view::npos)
        return notStatusDocument(channel.closingTag, u" is missing");
      const std::u16string_view element = document.substr(0, channelEnd);
      for (std::size_t f = 0; f < group.fields.size(); ++f) {
        const auto fieldFault = [&](std::u16string_view fault) {
          return notStatusDocument(u"<" + group.tags[f] + u" of <" + channel.key + u">", fault);
        };
        const auto fieldEnd = endOfNext(element, cursor, group.tags[f]);
        if (!fieldEnd)
          return fieldFault(u" is missing");
        if (*fieldEnd + 1 > kMaxScanPosition)
          return fieldFault(u" stands beyond the 32767th character");
        cursor = *fieldEnd;
        // The channel's closing tag ends the value at the latest.
        const std::size_t valueEnd = document.find(kValueEnd, cursor);
        if (!group.fields[f].store(state, n, document.substr(cursor, valueEnd - cursor)))
          return fieldFault(u" is not 0 or 1");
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
