// SPDX-License-Identifier: MIT
// What screen readers get of the window beyond what Qt gives its widgets: module texts named as shown,
// a status line they announce, whole edit boxes and a password that never leaves the window.
#pragma once

#include "window/frame.h"

#include <QLabel>

class QCheckBox;

namespace accessibility {

/// Gives the window's labels, status line and edit boxes their accessible interfaces, and masks what
/// password boxes report; once per program, before the first window is built.
void install();

/// A label that shows a text of the module. Qt names an empty label after its frame, but a screen reader
/// must hear the module's text as it is, the empty one too. The text is painted without the characters
/// that only steer the direction of what follows them, so that the eye reads it in the order the ear
/// hears it.
class ModuleText : public OnFrame<QLabel> {
public:
  using OnFrame::OnFrame;
  /// Shows the text, and tells screen readers what it replaced.
  void showText(const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;
};

/// Where the status line stands, so that screen readers find the status where they look for it.
class StatusBar : public QWidget {
public:
  using QWidget::QWidget;
};

/// The status line: a notification that screen readers speak when it is announced, wherever the focus is.
/// A text wider than the line is cut at its start, where a message names what it is about, so that what
/// it says of it stays in view.
class StatusLine : public QLabel {
public:
  using QLabel::QLabel;
  /// Shows a text; for an Error, its reason, which the tooltip and the description tell.
  void setStatus(const QString& text, const QString& reason = {});
  /// Has the current text spoken, once per call, also when it is the text the line had before, with the
  /// reason of an Error and the outcome given (an output's new state) where the platform's screen
  /// readers hear neither otherwise.
  void announce(const QString& outcome = {});
  /// What the line shows of its text: all of it, or its end after an ellipsis.
  QString shown() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};

/// Tells screen readers the state the operator has just given the box, before the module's answer may
/// change it again: a switch the module refuses is then heard going back.
void reportToggle(QCheckBox* box);

} // namespace accessibility
