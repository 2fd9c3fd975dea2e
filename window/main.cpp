// SPDX-License-Identifier: MIT
// kalvoro: the desktop client for the Kalvoro I/O module.
#include "window/form1.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Form1 window;
  window.show();
  return application.exec();
}
