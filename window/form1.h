// SPDX-License-Identifier: MIT
// Form1: the client's only window. It holds the connection settings, shows the module's last
// reported state in its controls and runs the operator's commands. The exchange and the scan live
// in the device link; the window hands them its settings and shows what they return.
#pragma once

#include "link/exchange.h"
#include "link/module_state.h"

#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <span>

class QCheckBox;
class QLineEdit;
class QPushButton;

class Frame;

class ModuleLabel;
namespace accessibility {
class StatusLine;
} // namespace accessibility
namespace layout {
struct Grid;
} // namespace layout

class Form1 : public QWidget {
  Q_OBJECT

public:
  explicit Form1(QWidget* parent = nullptr);

  /// One blocking exchange with the module, with the settings as typed: the status line shows Success
  /// or Error, and the module's document or why there is none comes back. Output clicks send nothing
  /// from here until updateValues.
  kalvoro::Answer httpRequest(std::u16string_view param);
  /// Shows what the scan reads of a document, up to where it stops, and Error with what is wrong
  /// with it; an answer that is a failure changes nothing. Output clicks send requests again.
  void updateValues(const kalvoro::Answer& answer);

  /// Whether a click on an output box may send a request.
  bool userClick() const { return userClick_; }

  /// The exchange's limits; tests shorten them.
  void setTimeouts(const kalvoro::Timeouts& timeouts) { timeouts_ = timeouts; }

private:
  template <std::size_t N> using ModuleTexts = std::array<ModuleLabel*, N>;

  void buildControls();
  void buildGrid(Frame* frame, const layout::Grid& grid, std::initializer_list<std::span<ModuleLabel*>> texts,
                 std::span<QCheckBox*> boxes = {});
  void buildSettings(Frame* frame);
  void buildPwm(Frame* frame);
  void setReadingOrder();
  void showModule(const kalvoro::ModuleState& state);
  void setError(const QString& reason);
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
  ModuleTexts<kalvoro::kDigitalInputs> diName{};
  ModuleTexts<kalvoro::kDigitalInputs> diValue{};
  ModuleTexts<kalvoro::kDigitalInputs> diCount{};
  ModuleTexts<kalvoro::kAnalogInputs> aiName{};
  ModuleTexts<kalvoro::kAnalogInputs> aiValue{};
  ModuleTexts<kalvoro::kAnalogInputs> aiMeasure{};
  ModuleTexts<kalvoro::kOutputs> doName{};
  std::array<QCheckBox*, kalvoro::kOutputs> doValue{};
  ModuleTexts<kalvoro::kPwmChannels> pwmName{};
  std::array<QLineEdit*, kalvoro::kPwmChannels> pwmValue{};
  bool userClick_ = false;
  /// What the operator asked for while a command ran, in order.
  std::deque<std::function<void()>> waiting_;
  bool carryingOut_ = false;
  kalvoro::Timeouts timeouts_;
};
