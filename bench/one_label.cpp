// SPDX-License-Identifier: MIT
// The least a Qt Widgets program that shows text costs, as a program of its own: a window of the
// client's size and face with one label. The client's start-up and memory are measured against it.
#include "bench/bench_support.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kalvoro::bench::LabelledWindow window;
  window.show();
  return application.exec();
}
