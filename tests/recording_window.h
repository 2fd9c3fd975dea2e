// SPDX-License-Identifier: MIT
// A window of the link's interface that keeps what is written to it, for tests without Qt.
#pragma once

#include "link/window_operations.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kalvoro::test {

using ControlValue = std::variant<std::u16string, bool>;
/// Control name to its contents: a text for captions and text boxes, whether a box is ticked.
using ControlState = std::map<std::u16string, ControlValue>;

/// The 84 controls the scan writes, with the property each one takes.
const std::map<std::u16string, Property>& scannedControls();

/// Every scanned control at its start-up contents: empty texts but the PWM names, unticked boxes.
ControlState initialControls();

class RecordingWindow : public WindowOperations {
public:
  std::u16string address = u"127.0.0.1";
  std::u16string port = u"7171";
  std::u16string password = u"admin";
  bool userClickFlag = true;
  std::vector<std::u16string> statuses;
  std::vector<std::u16string> reasons;         // of each Error, in order
  std::vector<std::u16string> writtenControls; // in the order of the writes
  ControlState controls = initialControls();
  /// Writes that named no scanned control or the wrong property; the window would refuse them.
  int refusedWrites = 0;

  std::u16string status() const { return statuses.empty() ? std::u16string{} : statuses.back(); }

  std::u16string settingText(Setting setting) const override;
  void setStatus(std::u16string_view text) override { statuses.emplace_back(text); }
  void setError(std::u16string_view reason) override;
  bool setControlProperty(std::u16string_view control, Property property, PropertyValue value) override;
  bool userClick() const override { return userClickFlag; }
  void setUserClick(bool allowed) override { userClickFlag = allowed; }
};

} // namespace kalvoro::test
