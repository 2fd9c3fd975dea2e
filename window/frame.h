// SPDX-License-Identifier: MIT
// A frame of the window that draws itself once and then repaints from that picture.
#pragma once

#include <QGroupBox>
#include <QPixmap>

/// The labels on a frame change with every answer of the module, and each change repaints the frame
/// beneath them; from the picture, that costs a copy instead of drawing the frame and its caption.
class Frame : public QGroupBox {
  Q_OBJECT

public:
  explicit Frame(QWidget* parent = nullptr);
  explicit Frame(const QString& title, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QPixmap picture_;
};
