// SPDX-License-Identifier: MIT
// Status documents with known contents, and the window state each one should give.
#include "tests/documents.h"

#include "link/number.h"

#include <utility>

namespace kalvoro::test {
namespace {

struct GroupShape {
  std::string_view key;
  std::u16string_view prefix;
  int channels;
  std::vector<std::string_view> fields;
};

const std::vector<GroupShape>& groups() {
  static const std::vector<GroupShape> shapes = {
      {"DigitalInput", u"di", 8, {"Name", "Value", "Count"}},
      {"AnalogInput", u"ai", 8, {"Name", "Value", "Measure"}},
      {"Output", u"do", 16, {"Name", "Value"}},
      {"PWM", u"pwm", 2, {"Name", "Value"}},
  };
  return shapes;
}

std::string fieldValue(std::string_view group, int n, std::string_view field) {
  const std::string index = std::to_string(n);
  if (field == "Name")
    return std::string(group) + " " + index;
  if (group == "Output")
    return n % 3 == 0 ? "1" : "0";
  if (group == "PWM")
    return std::to_string(100 * n);
  if (field == "Count")
    return std::to_string(7 * n);
  if (field == "Measure")
    return "m" + index;
  return group == "DigitalInput" ? std::to_string(n % 2) : index + ".5";
}

const GroupShape& shape(std::string_view key) {
  for (const auto& group : groups())
    if (group.key == key)
      return group;
  return groups().front();
}

} // namespace

std::u16string utf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::string channelXml(std::string_view group, int n) {
  const std::string element = std::string(group) + std::to_string(n);
  std::string xml = "<" + element + ">";
  for (const auto field : shape(group).fields) {
    xml.append("<").append(field).append(">");
    xml.append(fieldValue(group, n, field));
    xml.append("</").append(field).append(">");
  }
  return xml + "</" + element + ">";
}

std::string statusDocument(const std::vector<std::string_view>& groupOrder) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<current_state>\n";
  for (const auto group : groupOrder)
    for (int n = 1; n <= shape(group).channels; ++n)
      xml += "  " + channelXml(group, n) + "\n";
  return xml + "</current_state>\n";
}

ControlState documentControls() {
  ControlState state;
  for (const auto& group : groups())
    for (int n = 1; n <= group.channels; ++n)
      for (const auto field : group.fields) {
        const std::u16string name = std::u16string(group.prefix) + utf16(field) + toDecimal(n);
        const std::string value = fieldValue(group.key, n, field);
        state[name] =
            group.key == "Output" && field == "Value" ? ControlValue(std::stoi(value)) : ControlValue(utf16(value));
      }
  return state;
}

} // namespace kalvoro::test
