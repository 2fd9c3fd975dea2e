// SPDX-License-Identifier: MIT
// A frame of the window that draws itself once and then repaints from that picture, and the controls
// on it that paint their part of the picture beneath themselves.
#pragma once

#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

/// The texts on a frame change with every answer of the module; from the picture, what lies beneath
/// them costs a copy instead of drawing the frame and its caption again.
class Frame : public QGroupBox {
  Q_OBJECT

public:
  explicit Frame(QWidget* parent = nullptr);
  explicit Frame(const QString& title, QWidget* parent = nullptr);

  /// Paints the part `area` of the frame, in the frame's coordinates, at `target` of the painter.
  void paintPart(QPainter& painter, const QRect& target, const QRect& area);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  const QPixmap& picture();

  QPixmap picture_;
};

/// A control standing on a frame that paints the frame beneath itself from the frame's picture. A change
/// of its text or state then repaints the control alone, not the frame under it and every control beside it.
template <typename Control> class OnFrame : public Control {
public:
  // Opaque to Qt, since it paints all of itself.
  explicit OnFrame(Frame* frame) : Control(frame), frame_(frame) { this->setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
  void paintEvent(QPaintEvent* event) override {
    paintFrameBeneath(event->rect());
    Control::paintEvent(event);
  }
  void paintFrameBeneath(const QRect& area) {
    QPainter painter(this);
    frame_->paintPart(painter, area, area.translated(this->pos()));
  }

private:
  Frame* frame_;
};
