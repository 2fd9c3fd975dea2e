// SPDX-License-Identifier: MIT
// The module's status document as it writes it.
#include "sim/document.h"

#include <string_view>

namespace kalvoro::sim {
namespace {

void appendEscaped(std::string& xml, std::string_view text) {
  for (const char c : text) {
    if (c == '<')
      xml += "&lt;";
    else if (c == '>')
      xml += "&gt;";
    else if (c == '&')
      xml += "&amp;";
    else
      xml += c;
  }
}

} // namespace

std::string statusDocument(const std::vector<ChannelElement>& channels) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<current_state>\n";
  for (const ChannelElement& channel : channels) {
    xml.append("  <").append(channel.name).append(">");
    for (const auto& [tag, text] : channel.fields) {
      xml.append("<").append(tag).append(">");
      appendEscaped(xml, text);
      xml.append("</").append(tag).append(">");
    }
    xml.append("</").append(channel.name).append(">\n");
  }
  return xml + "</current_state>\n";
}

} // namespace kalvoro::sim
