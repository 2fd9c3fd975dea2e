// SPDX-License-Identifier: MIT
// Form1: the client's only window. It holds the connection settings, shows the module's last
// reported state in its controls and runs the operator's commands. The exchange and the scan live
// in the device link; the window hands itself to them through kalvoro::WindowOperations.
#pragma once

#include "link/exchange.h"
#include "link/window_operations.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

class Frame;
class QPushButton;

namespace accessibility {
class StatusLine;
}
namespace layout {
struct Grid;
}

class Form1 : public QWidget, public kalvoro::WindowOperations {
  Q_OBJECT

public:
  explicit Form1(QWidget* parent = nullptr);

  /// One blocking exchange with the module; see kalvoro::httpRequest.
  std::u16string httpRequest(std::u16string_view param);
  /// Writes the status document into the controls; see kalvoro::updateValues.
  void updateValues(std::u16string_view sourceString);

  /// The exchange's limits; tests shorten them.
  void setTimeouts(const kalvoro::Timeouts& timeouts) { timeouts_ = timeouts; }

  std::u16string settingText(kalvoro::Setting setting) const override;
  void setStatus(std::u16string_view text) override;
  void setError(std::u16string_view reason) override;
  bool setControlProperty(std::u16string_view control, kalvoro::Property property,
                          kalvoro::PropertyValue value) override;
  bool userClick() const override { return userClick_; }
  void setUserClick(bool allowed) override { userClick_ = allowed; }

private:
  void buildControls();
  void buildGrid(Frame* frame, const layout::Grid& grid);
  void buildSettings(Frame* frame);
  void buildPwm(Frame* frame);
  void setReadingOrder();
  QCheckBox* wireOutputBox(int n, QCheckBox* box);
  void refresh();
  void outputClicked(int n);
  void updatePwm();
  /// Carries out what the operator asked for, at once or, while a command runs, after it and after
  /// everything asked for before: one command at a time, in the order given, none inside another.
  void carryOut(std::function<void()> action);
  /// The cycle every command runs: in-progress text, event pump, exchange, scan, announcement, which
  /// for an output switch tells the box's state at the end.
  void runCommand(const QString& progressText, std::u16string_view command, const QCheckBox* switched = nullptr);
  void showRefusal(const QString& text);

  QLineEdit* ipTextBox = nullptr;
  QLineEdit* portTextBox = nullptr;
  QLineEdit* passwordTextBox = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* updateButton = nullptr;
  accessibility::StatusLine* statusLabel = nullptr;
  std::array<QCheckBox*, 16> doValue{};
  std::array<QLabel*, 2> pwmName{};
  std::array<QLineEdit*, 2> pwmValue{};
  /// Every named control by its object name, for the scan's writes.
  QHash<QString, QWidget*> controls_;
  bool userClick_ = false;
  /// What the operator asked for while a command ran, in order.
  std::deque<std::function<void()>> waiting_;
  bool carryingOut_ = false;
  kalvoro::Timeouts timeouts_;
};
