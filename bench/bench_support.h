// SPDX-License-Identifier: MIT
// What the benchmark programs share: showing a window offscreen until it has painted once.
#pragma once

#include <QCoreApplication>
#include <QEvent>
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

} // namespace kalvoro::bench
