// SPDX-License-Identifier: MIT
// How the window's labels paint: a module's text without the characters that steer its direction, and
// the status line on one line, cut at its start.
#pragma once

#include "window/frame.h"

#include <QLabel>

/// A label on a frame that shows a text of the module. The text is painted without the characters that
/// only steer the direction of what follows them, so that the eye reads it in the order the ear hears it.
class ModuleLabel : public OnFrame<QLabel> {
public:
  using OnFrame::OnFrame;

protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A label of one line: a text wider than the label is cut at its start, where a message names what it
/// is about, so that what it says of it stays in view.
class LeftElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  /// What the label shows of its text: all of it, or its end after an ellipsis.
  QString shown() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
