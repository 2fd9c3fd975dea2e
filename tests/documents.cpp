// SPDX-License-Identifier: MIT
// Status documents with known contents, and the window state each one should give.
#include "tests/documents.h"

#include "link/channels.h"

#include <stdexcept>

namespace kalvoro::test {
namespace {

const ChannelGroup& groupNamed(std::string_view element) {
  for (const ChannelGroup& group : kChannelGroups)
    if (ascii(group.element) == element)
      return group;
  throw std::invalid_argument("no channel group " + std::string(element));
}

std::string fieldValue(const ChannelGroup& group, int n, const ChannelField& field) {
  const std::string index = std::to_string(n);
  if (field.element == u"Name")
    return ascii(group.element) + " " + index;
  if (field.property == Property::Value)
    return n % 3 == 0 ? "1" : "0";
  if (field.property == Property::Text)
    return std::to_string(100 * n);
  if (field.element == u"Count")
    return std::to_string(7 * n);
  if (field.element == u"Measure")
    return "m" + index;
  return group.element == u"DigitalInput" ? std::to_string(n % 2) : index + ".5";
}

} // namespace

std::u16string utf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::string ascii(std::u16string_view text) {
  std::string narrow;
  for (const char16_t c : text)
    narrow += static_cast<char>(c);
  return narrow;
}

std::string channelXml(std::string_view groupElement, int n) {
  const ChannelGroup& group = groupNamed(groupElement);
  const std::string element = std::string(groupElement) + std::to_string(n);
  std::string xml = "<" + element + ">";
  for (const ChannelField& field : group.fields) {
    const std::string tag = ascii(field.element);
    xml += "<" + tag + ">" + fieldValue(group, n, field) + "</" + tag + ">";
  }
  return xml + "</" + element + ">";
}

std::string statusDocument(const std::vector<std::string_view>& groupOrder) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<current_state>\n";
  for (const auto group : groupOrder)
    for (int n = 1; n <= groupNamed(group).channels; ++n)
      xml += "  " + channelXml(group, n) + "\n";
  return xml + "</current_state>\n";
}

ControlState documentControls() {
  ControlState state;
  for (const ChannelGroup& group : kChannelGroups)
    for (int n = 1; n <= group.channels; ++n)
      for (const ChannelField& field : group.fields) {
        const std::string value = fieldValue(group, n, field);
        state[controlName(group, field, n)] =
            field.property == Property::Value ? ControlValue(value == "1") : ControlValue(utf16(value));
      }
  return state;
}

} // namespace kalvoro::test
