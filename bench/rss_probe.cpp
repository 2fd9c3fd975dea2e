// SPDX-License-Identifier: MIT
// Prints the peak resident set, in KiB, of either the client after one Refresh against a module on
// 127.0.0.1:PORT ("client PORT"), of a blank Qt Widgets window of the same size ("blank"), or of that
// window with one label ("labelled").
#include "bench/bench_support.h"
#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool client = argc == 3 && std::strcmp(argv[1], "client") == 0;
  const bool labelled = argc == 2 && std::strcmp(argv[1], "labelled") == 0;
  if (!client && !labelled && !(argc == 2 && std::strcmp(argv[1], "blank") == 0)) {
    std::fprintf(stderr, "usage: kalvoro_rss_probe client PORT | blank | labelled\n");
    return 2;
  }
  QApplication application(argc, argv);
  if (client) {
    Form1 window;
    window.findChild<QLineEdit*>("portTextBox")->setText(argv[2]);
    kalvoro::bench::showUntilPainted(window);
    window.findChild<QPushButton*>("refreshButton")->click();
    QCoreApplication::processEvents();
  } else if (labelled) {
    kalvoro::bench::LabelledWindow window;
    kalvoro::bench::showUntilPainted(window);
    QCoreApplication::processEvents();
  } else {
    QWidget window;
    window.setFixedSize(664, 526);
    kalvoro::bench::showUntilPainted(window);
    QCoreApplication::processEvents();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
