// SPDX-License-Identifier: MIT
// The window's operations through which the device link reads the settings and shows the module's state.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace kalvoro {

enum class Setting { Address, Port, Password };

/// What the scan writes of a control: a label's caption, a text box's text, a box's tick.
enum class Property { Caption, Text, Value };

/// A text for a caption or a text box, whether ticked for a box.
using PropertyValue = std::variant<std::u16string_view, bool>;

/// What the link needs of the window; the Qt window implements it, tests use a recording one.
class WindowOperations {
public:
  virtual ~WindowOperations() = default;

  /// The current text of one settings box, exactly as typed.
  virtual std::u16string settingText(Setting setting) const = 0;
  /// Replaces the whole text of the status line.
  virtual void setStatus(std::u16string_view text) = 0;
  /// Shows "Error" on the status line, and why to whoever asks. A command that has failed already
  /// keeps its first reason.
  virtual void setError(std::u16string_view reason) = 0;
  /// Sets the property of the named control; false when the control does not exist, does not have that
  /// property, or the value is of the other kind.
  virtual bool setControlProperty(std::u16string_view control, Property property, PropertyValue value) = 0;
  /// Whether a click on an output box may send a request.
  virtual bool userClick() const = 0;
  virtual void setUserClick(bool allowed) = 0;
};

} // namespace kalvoro
