// SPDX-License-Identifier: MIT
// Form1: the client's only window. It holds the connection settings, shows the module's last
// reported state in its controls and runs the operator's commands. The exchange and the scan live
// in the device link; the window hands them its settings and shows what they return.
#pragma once

#include "link/exchange.h"
#include "link/exchange_thread.h"
#include "link/module_state.h"
#include "link/status.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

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

  /// Shows what the scan reads of a document, up to where it stops, and Error with what is wrong
  /// with it; an answer that is a failure changes nothing. Whether the whole document was read.
  bool updateValues(const kalvoro::Answer& answer);

  /// Whether a change of an output box's state is the operator's, and so sends a request; it is not
  /// while the window writes the boxes itself.
  bool userClick() const { return userClick_; }
  /// Whether a command is under way or waits its turn.
  bool busy() const { return underWay_.has_value(); }

  /// The exchange's limits; tests shorten them.
  void setTimeouts(const kalvoro::Timeouts& timeouts) { timeouts_ = timeouts; }

protected:
  /// Abandons the exchange under way and drops the commands that wait: the window ends at once.
  void closeEvent(QCloseEvent* event) override;

private:
  template <std::size_t N> using ModuleTexts = std::array<ModuleLabel*, N>;

  /// A command as the operator gave it: the settings as they stood then, and the output it switches,
  /// if it does.
  struct Command {
    kalvoro::Status progress;
    kalvoro::ExchangeThread::Exchange exchange;
    int output = 0;
  };

  void buildControls();
  void buildGrid(Frame* frame, const layout::Grid& grid, std::initializer_list<std::span<ModuleLabel*>> texts,
                 std::span<QCheckBox*> boxes = {});
  void buildSettings(Frame* frame);
  void buildPwm(Frame* frame);
  void setReadingOrder();
  void refresh();
  void outputClicked(int n);
  void updatePwm();
  Command command(kalvoro::Status progress, std::u16string text, int output = 0) const;
  /// Carries out a command at once or, while another runs, after it and after every command given
  /// before: one at a time, in the order given, none inside another.
  void carryOut(Command command);
  /// Starts the first command that waits.
  void startNext();
  /// Starts the exchange of the command under way, with the settings it was given with.
  void httpRequest(const Command& command);
  /// Has screen readers hear the in-progress text of the command under way, unless the operator has been
  /// told something since.
  void tellStillWaiting();
  /// Hands an exchange's answer from the exchange's thread to the window's.
  void answerArrived(kalvoro::Answer answer);
  /// The rest of the command's cycle, once its exchange has ended: the outcome, what the module
  /// reports, and the announcement, which for an output switch tells the box's state at the end.
  void exchangeEnded(const kalvoro::Answer& answer);
  void showModule(const kalvoro::ModuleState& state);
  void showSwitch(int n, bool on);
  void setError(const QString& reason);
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
  kalvoro::Timeouts timeouts_;

  std::optional<Command> underWay_;
  /// What the operator asked for while a command ran, in order.
  std::deque<Command> waiting_;
  /// Per output, the switches given and not yet answered: until the last one is, the box shows the
  /// operator's tick, whatever an earlier command's answer says.
  std::array<int, kalvoro::kOutputs> switchesAwaited_{};
  /// Per output, its state as the module last reported it.
  std::array<bool, kalvoro::kOutputs> reported_{};
  /// Per PWM box, whether the operator has edited it since the command under way began: then its
  /// answer leaves the operator's text.
  std::array<bool, kalvoro::kPwmChannels> pwmEdited_{};
  /// Has screen readers told once that the command under way still waits.
  QTimer stillWaiting_;
  // Last, so that its exchange is abandoned before what its answer would be shown in goes. The answer
  // comes back on the window's thread.
  kalvoro::ExchangeThread exchanges_{[this](kalvoro::Answer answer) { answerArrived(std::move(answer)); }};
};
