// SPDX-License-Identifier: MIT
// A frame of the window that draws itself once and then repaints from that picture.
#include "window/frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

Frame::Frame(QWidget* parent) : Frame({}, parent) {}

// The picture covers the whole frame, so nothing behind it needs painting first.
Frame::Frame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

const QPixmap& Frame::picture() {
  const qreal ratio = devicePixelRatioF();
  if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
    picture_ = QPixmap(size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    // Drawn over its own background, the picture blends exactly as the frame drawn in place does.
    picture_.fill(palette().color(backgroundRole()));
    QPainter painter(&picture_);
    // A painter on a widget takes these from it; on a pixmap they must be given.
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
  }
  return picture_;
}

void Frame::paintPart(QPainter& painter, const QRect& target, const QRect& area) {
  const QPixmap& shown = picture();
  const qreal ratio = shown.devicePixelRatio();
  painter.drawPixmap(target, shown, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

// The controls that paint themselves leave holes in what is to be painted: copying rectangle by
// rectangle costs less than copying the whole through a clip of many holes.
void Frame::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& area : event->region())
    paintPart(painter, area, area);
}

// Anything that changes how the frame looks draws it anew.
void Frame::changeEvent(QEvent* event) {
  picture_ = QPixmap();
  QGroupBox::changeEvent(event);
}

void Frame::resizeEvent(QResizeEvent* event) {
  picture_ = QPixmap();
  QGroupBox::resizeEvent(event);
}
