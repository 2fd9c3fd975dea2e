// SPDX-License-Identifier: MIT
// Prints, as JSON, what the checks and scripts that drive the real window from outside read of it, so that
// they take it from the window's own constants. `window_tables channels`: the link's channel groups and
// fields, what the window calls a channel, and what shows each field ("caption" for a label, "text" for a
// text box, "value" for an output's box). `window_tables window`: the window's title, how many Tabs take
// the focus from the address box to Refresh, the status line's texts and the reasons the checks provoke.
#include "link/channels.h"
#include "link/exchange.h"
#include "link/status.h"
#include "window/layout.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::string jsonText(std::u16string_view text) {
  std::string json = "\"";
  for (const char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      std::array<char, 7> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
      json += escaped.data();
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

std::string jsonText(std::string_view text) { return jsonText(std::u16string(text.begin(), text.end())); }

// What the window shows a field in: a box for an output's state, a text box for a PWM value, a label for
// every other text.
const char* shownIn(const kalvoro::ChannelGroup& group, const kalvoro::ChannelField& field) {
  if (kalvoro::holdsState(field))
    return "\"value\"";
  if (group.element == kalvoro::kPwmGroup.element && !kalvoro::isName(field))
    return "\"text\"";
  return "\"caption\"";
}

struct Shown {
  const kalvoro::ChannelGroup& group;
  const layout::ChannelControls& controls;
};

void printChannels() {
  const Shown groups[] = {{kalvoro::kDigitalInputGroup, layout::kDigitalInputControls},
                          {kalvoro::kAnalogInputGroup, layout::kAnalogInputControls},
                          {kalvoro::kOutputGroup, layout::kOutputControls},
                          {kalvoro::kPwmGroup, layout::kPwmControls}};
  std::cout << "[\n";
  const char* groupSeparator = "";
  for (const auto& [group, controls] : groups) {
    std::cout << groupSeparator << "  {\"element\": " << jsonText(group.element) << ", \"kind\": \"" << controls.kind
              << "\", \"channels\": " << group.channels << ", \"fields\": [";
    const char* fieldSeparator = "";
    for (const kalvoro::ChannelField& field : group.fields) {
      std::cout << fieldSeparator << "{\"element\": " << jsonText(field.element)
                << ", \"property\": " << shownIn(group, field) << "}";
      fieldSeparator = ", ";
    }
    std::cout << "]}";
    groupSeparator = ",\n";
  }
  std::cout << "\n]\n";
}

using Named = std::pair<const char*, std::u16string_view>;

void printObject(const char* key, std::initializer_list<Named> entries) {
  std::cout << ",\n  " << jsonText(key) << ": {";
  const char* separator = "";
  for (const auto& [name, text] : entries) {
    std::cout << separator << "\n    " << jsonText(name) << ": " << jsonText(text);
    separator = ",";
  }
  std::cout << "\n  }";
}

void printWindow() {
  using kalvoro::Status;
  using kalvoro::statusText;
  std::cout << "{\n  \"title\": " << jsonText(layout::kWindowTitle);
  // The focus walks the setting boxes, then Refresh; the window opens with it in the first box.
  std::cout << ",\n  \"tabs_to_refresh\": " << std::size(layout::kSettingRows);
  printObject("statuses", {{"connecting", statusText(Status::Connecting)},
                           {"updating", statusText(Status::Updating)},
                           {"success", statusText(Status::Success)},
                           {"error", statusText(Status::Error)},
                           {"empty_fields", statusText(Status::EmptyFields)},
                           {"not_whole", statusText(Status::NotWhole)},
                           {"out_of_range", statusText(Status::OutOfRange)}});
  // The reasons of an Error that the checks bring about: a port where nothing listens, and a module that
  // never answers within the window's limit.
  const std::u16string refused = kalvoro::reasonText({.kind = kalvoro::FailureKind::Refused});
  const std::u16string noAnswer =
      kalvoro::reasonText({.kind = kalvoro::FailureKind::NoAnswerWithin, .limit = kalvoro::Timeouts{}.exchange});
  printObject("reasons", {{"refused", refused}, {"no_answer", noAnswer}});
  std::cout << "\n}\n";
}

} // namespace

int main(int argc, char** argv) {
  const std::string_view table = argc == 2 ? argv[1] : "";
  if (table == "channels")
    printChannels();
  else if (table == "window")
    printWindow();
  else {
    std::cerr << "Usage: window_tables channels|window\n";
    return 2;
  }
}
