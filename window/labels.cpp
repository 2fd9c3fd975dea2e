// SPDX-License-Identifier: MIT
// How the window's labels paint.
#include "window/labels.h"

#include "link/layout_characters.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

bool isBidiControl(QChar c) { return kalvoro::isBidiControl(c.unicode()); }

} // namespace

void ModuleLabel::paintEvent(QPaintEvent* event) {
  const QString sent = text();
  if (std::none_of(sent.begin(), sent.end(), isBidiControl)) {
    OnFrame::paintEvent(event);
    return;
  }
  // As a plain label paints it: the direction of its first strong character, here of what is shown.
  QString shown = sent;
  // Only this copy loses the characters; text() still returns them.
  shown.removeIf(isBidiControl);
  // The label is opaque to Qt, so the frame goes down first. This call's own painter has ended
  // before the next one opens on the label.
  paintFrameBeneath(event->rect());
  QPainter painter(this);
  const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  // Under a right-to-left direction, AlignLeft without AlignAbsolute becomes AlignRight.
  const int flags = QStyle::visualAlignment(direction, alignment()) |
                    (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown, foregroundRole());
}

QString LeftElidedLabel::shown() const {
  return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
}

void LeftElidedLabel::paintEvent(QPaintEvent* event) {
  const QString visible = shown();
  // A text that fits comes back from shown() unchanged, so equality means nothing was cut.
  if (visible == text()) {
    QLabel::paintEvent(event);
    return;
  }
  // Not marked opaque, this label needs no background painted here.
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(), visible, foregroundRole());
}
