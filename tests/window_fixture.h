// SPDX-License-Identifier: MIT
// The real window under test: a fixture that shows it offscreen, and a reading of what it shows.
#pragma once

#include "tests/recording_window.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kalvoro::test {

/// What the 84 scanned controls show now.
inline ControlState shownControls(const Form1& window) {
  ControlState state;
  for (const auto& [name, property] : scannedControls()) {
    QWidget* widget = window.findChild<QWidget*>(QString::fromStdU16String(name));
    if (auto* label = qobject_cast<QLabel*>(widget))
      state[name] = label->text().toStdU16String();
    else if (auto* box = qobject_cast<QLineEdit*>(widget))
      state[name] = box->text().toStdU16String();
    else if (auto* check = qobject_cast<QCheckBox*>(widget))
      state[name] = check->isChecked();
  }
  return state;
}

class WindowTest : public testing::Test {
protected:
  static constexpr Timeouts kTestTimeouts{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  Form1 window;

  WindowTest() {
    window.setTimeouts(kTestTimeouts);
    window.show();
  }

  template <typename Widget = QWidget> Widget* control(const char* name) {
    auto* widget = window.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QString status() { return control<QLabel>("statusLabel")->text(); }
  void setPort(int port) { control<QLineEdit>("portTextBox")->setText(QString::number(port)); }
  void refresh() { QTest::mouseClick(control<QPushButton>("refreshButton"), Qt::LeftButton); }
};

} // namespace kalvoro::test
