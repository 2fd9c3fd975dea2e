// SPDX-License-Identifier: MIT
// Prints the link's channel groups as JSON, for the checks that drive the real window from Python.
#include "link/channels.h"

#include <iostream>
#include <string>

namespace {

std::string quoted(std::u16string_view text) {
  std::string json = "\"";
  for (const char16_t c : text)
    json += static_cast<char>(c); // the table's texts are ASCII
  return json + "\"";
}

const char* propertyName(kalvoro::Property property) {
  switch (property) {
  case kalvoro::Property::Caption:
    return "\"caption\"";
  case kalvoro::Property::Text:
    return "\"text\"";
  case kalvoro::Property::Value:
    return "\"value\"";
  }
  return "null";
}

} // namespace

int main() {
  std::cout << "[\n";
  const char* groupSeparator = "";
  for (const kalvoro::ChannelGroup& group : kalvoro::kChannelGroups) {
    std::cout << groupSeparator << "  {\"element\": " << quoted(group.element) << ", \"kind\": " << quoted(group.kind)
              << ", \"channels\": " << group.channels << ", \"fields\": [";
    const char* fieldSeparator = "";
    for (const kalvoro::ChannelField& field : group.fields) {
      std::cout << fieldSeparator << "{\"element\": " << quoted(field.element)
                << ", \"property\": " << propertyName(field.property) << "}";
      fieldSeparator = ", ";
    }
    std::cout << "]}";
    groupSeparator = ",\n";
  }
  std::cout << "\n]\n";
}
