// SPDX-License-Identifier: MIT
// What screen readers get of the window beyond what Qt gives its widgets: module texts read as cells and
// named as shown, a status line they announce, whole edit boxes (accessible_text_box.h) and a password
// that never leaves the window (screen_reader_events.h).
#pragma once

#include "window/labels.h"

#include <QLabel>

namespace accessibility {

/// Gives the window, its cells, status line and edit boxes their accessible interfaces, and masks what
/// password boxes report; once per program, before the first window is built.
void install();

/// Has screen readers read the label as a cell of the window's grids, whatever it paints: named by its
/// text as it is, where Qt names an empty label after its frame, and spoken with its description. Meant
/// for a label being built, before its window is shown. Returns the label.
QLabel* readAsCell(QLabel* label);

/// Has screen readers read the widget as a frame, where they look for its title and its status bar. Meant for
/// a window being built.
void readAsWindow(QWidget* window);

/// Where the status line stands, so that screen readers find the status where they look for it.
class StatusBar : public QWidget {
public:
  explicit StatusBar(QWidget* parent = nullptr);
};

/// The status line: a notification that screen readers speak when it is announced, wherever the focus is.
class StatusLine : public LeftElidedLabel {
public:
  explicit StatusLine(QWidget* parent = nullptr);
  /// Shows a text; for an Error, its reason, which the tooltip tells and screen readers read after the text.
  void setStatus(const QString& text, const QString& reason = {});
  /// Has the current text spoken, once per call, also when it is the text the line had before, with the
  /// reason of an Error and the outcome given (an output's new state) where the platform's screen
  /// readers hear neither otherwise.
  void announce(const QString& outcome = {});
};

} // namespace accessibility
