// SPDX-License-Identifier: MIT
// The real window under test: a fixture that shows it offscreen, and a reading of what it shows.
#pragma once

#include "link/status.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/simulator_log.h"
#include "window/form1.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kalvoro::test {

/// What a control of a channel shows: a text, or whether a box is ticked.
using ControlValue = std::variant<std::u16string, bool>;
/// The 84 controls of the channels, by object name.
using ControlState = std::map<std::u16string, ControlValue>;

/// What the controls show once the window has shown `state` over `before`: a field the scan did not
/// read keeps what it showed.
ControlState controlsShowing(const ModuleState& state, ControlState before);
/// The controls at start-up: empty texts but the PWM names, unticked boxes.
ControlState initialControls();
/// The controls after a Refresh that read statusDocument().
inline ControlState documentControls() { return controlsShowing(documentState(), initialControls()); }

/// What the 84 channel controls show now.
ControlState shownControls(const Form1& window);

/// The reason the status line gives for a failure, in the link's words.
inline QString reasonOf(const Failure& failure) { return QString::fromStdU16String(reasonText(failure)); }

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
  /// Why the status line says Error, as its tooltip tells it; screen readers get it in its name, after the
  /// text.
  QString reason() {
    auto* line = control<QLabel>("statusLabel");
    const QString name = QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name);
    EXPECT_EQ(name, line->toolTip().isEmpty() ? line->text() : line->text() + ". " + line->toolTip());
    return line->toolTip();
  }
  void setPort(int port) { control<QLineEdit>("portTextBox")->setText(QString::number(port)); }
  /// Lets the window carry out every command it has been given, taking events as it waits, and what
  /// was posted to it meanwhile.
  void settle() {
    while (window.busy())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void press(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
  void refresh() {
    press("refreshButton");
    settle();
  }
  void update() {
    press("updateButton");
    settle();
  }
};

/// The window against the simulator on a loopback port of its own, which keeps what it was sent.
class SimulatorWindowTest : public WindowTest {
protected:
  explicit SimulatorWindowTest(sim::SimulatorOptions options = {}) : simulator(std::move(options)) {
    simulator.setLog([this](const std::string& line) {
      const std::optional<LoggedRequest> request = loggedRequest(line);
      const std::lock_guard lock(receivedMutex_);
      // A line that tells no request shows whole where the test looks for targets.
      targets_.push_back(request ? request->target : line);
    });
    port = simulator.start("127.0.0.1", 0).value_or(0);
    setPort(port);
  }

  /// The request targets in the order they arrived, the password masked.
  std::vector<std::string> sent() const {
    const std::lock_guard lock(receivedMutex_);
    return targets_;
  }

private:
  mutable std::mutex receivedMutex_;
  std::vector<std::string> targets_;

protected:
  // After what its log writes to, so that it stops first.
  sim::Simulator simulator;
  int port = 0;
};

} // namespace kalvoro::test
