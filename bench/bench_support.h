// SPDX-License-Identifier: MIT
// What the benchmark programs share: the windows the client is measured against, and showing a
// window until it has painted once.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace kalvoro::bench {

/// Shows the window and processes events until its first paint.
inline void showUntilPainted(QWidget& window) {
  struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
      painted = painted || event->type() == QEvent::Paint;
      return false;
    }
  } watch;
  window.installEventFilter(&watch);
  window.show();
  while (!watch.painted)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  window.removeEventFilter(&watch);
}

/// A blank window of the client's size and face with one label: the least a window that shows text costs.
class LabelledWindow : public QWidget {
public:
  LabelledWindow() {
    setFixedSize(664, 526);
    QFont face = font();
    face.setPointSize(8);
    setFont(face);
    auto* label = new QLabel("Success", this);
    label->setGeometry(8, 496, 641, 17);
    label->setAlignment(Qt::AlignCenter);
  }
};

} // namespace kalvoro::bench
