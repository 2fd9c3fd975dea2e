// SPDX-License-Identifier: MIT
// A blank Qt Widgets window of the client's size: what the client's start-up is measured against
// where the benchmarks cannot run (under Wine).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Blank window");
  window.setFixedSize(664, 526);
  window.show();
  return application.exec();
}
