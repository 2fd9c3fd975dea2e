// SPDX-License-Identifier: MIT
// The window's operations through which the device link reads the settings and shows the module's state.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace kalvoro {

enum class Setting { Address, Port, Password };

/// A value for one control property: a text for captions and text boxes, a state number for boxes.
using PropertyValue = std::variant<std::u16string_view, int>;

/// What the link needs of the window; the Qt window implements it, tests use a recording one.
class WindowOperations {
public:
  virtual ~WindowOperations() = default;

  /// The current text of one settings box, exactly as typed.
  virtual std::u16string settingText(Setting setting) const = 0;
  /// Replaces the whole text of the status line.
  virtual void setStatus(std::u16string_view text) = 0;
  /// Sets the property ("Caption", "value" or "Text") of the named control; false when either does not exist.
  virtual bool setControlProperty(std::u16string_view control, std::u16string_view property, PropertyValue value) = 0;
  /// Whether a click on an output box may send a request.
  virtual bool userClick() const = 0;
  virtual void setUserClick(bool allowed) = 0;
};

} // namespace kalvoro
