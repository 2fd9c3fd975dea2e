// SPDX-License-Identifier: MIT
// Status documents with known contents, and the module's state each one gives.
#include "tests/documents.h"

#include "link/channels.h"
#include "link/url.h"

#include <stdexcept>

namespace kalvoro {
namespace {

void printValue(const Text& text, std::ostream* out) {
  if (text)
    *out << '"' << toUtf8(*text) << '"';
  else
    *out << "(not read)";
}

void printValue(const std::optional<bool>& on, std::ostream* out) {
  if (on)
    *out << (*on ? '1' : '0');
  else
    *out << "(not read)";
}

} // namespace

void PrintTo(const ModuleState& state, std::ostream* out) {
  forEachField(state, [out](const ChannelGroup& group, int n, const ChannelField& field, const auto& value) {
    *out << "\n  " << toUtf8(group.element) << n << '.' << toUtf8(field.element) << '=';
    printValue(value, out);
  });
}

void PrintTo(const Failure& failure, std::ostream* out) {
  *out << "Failure(\"" << toUtf8(reasonText(failure)) << "\")";
}

} // namespace kalvoro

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
  if (group.element == u"Output")
    return n % 3 == 0 ? "1" : "0";
  if (group.element == u"PWM")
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

ModuleState documentStateUpTo(std::string_view stopGroup, int stopChannel, std::string_view stopField) {
  ModuleState state;
  for (const ChannelGroup& group : kChannelGroups)
    for (int n = 1; n <= group.channels; ++n)
      for (const ChannelField& field : group.fields) {
        if (ascii(group.element) == stopGroup && n == stopChannel && ascii(field.element) == stopField)
          return state;
        if (!field.store(state, n, utf16(fieldValue(group, n, field))))
          throw std::logic_error("the document's own value is refused");
      }
  return state;
}

ModuleState documentState() { return documentStateUpTo({}, 0, {}); }

Answer requested(const TypedSettings& settings, std::u16string_view param) {
  constexpr Timeouts kShort{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};
  return request(settings.typed(), param, kShort);
}

std::u16string documentOf(const Answer& answer) {
  const auto* document = std::get_if<std::u16string>(&answer);
  return document ? *document : std::u16string();
}

std::optional<Failure> failureOf(const Answer& answer) {
  const auto* failure = std::get_if<Failure>(&answer);
  return failure ? std::optional(*failure) : std::nullopt;
}

} // namespace kalvoro::test
