// SPDX-License-Identifier: MIT
// Form1: the client's only window. It holds the connection settings, shows the module's last
// reported state in its controls and runs the operator's commands. The exchange and the scan live
// in the device link; the window hands them its settings and shows what they return.
#pragma once

#include "link/channels.h"
#include "link/exchange.h"
#include "link/exchange_thread.h"
#include "link/module_state.h"
#include "link/status.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

class QCheckBox;
class QLineEdit;
class QPushButton;

class Frame;

class ModuleLabel;
namespace accessibility {
class StatusLine;
} // namespace accessibility
namespace kalvoro::bench {
class AnswerShown;
} // namespace kalvoro::bench
namespace layout {
struct ChannelControls;
struct Grid;
} // namespace layout

class Form1 : public QWidget {
  Q_OBJECT

public:
  explicit Form1(QWidget* parent = nullptr);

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
  // The benchmarks time the showing of an answer apart from its exchange.
  friend class kalvoro::bench::AnswerShown;

  /// A command as the operator gave it: the settings as they stood then, and the output it switches,
  /// if it does.
  struct Command {
    kalvoro::Status progress;
    kalvoro::ExchangeThread::Exchange exchange;
    int output = 0;
  };

  /// Where a text of a channel is shown: a label, or a PWM value's box. A channel's name also names the
  /// channel's box, in a group whose boxes are named as the module names their channels.
  struct TextControl {
    std::variant<ModuleLabel*, QLineEdit*> shows;
    QWidget* namedBox = nullptr;
    const layout::ChannelControls* controls = nullptr;
  };

  void buildControls();
  void buildGrid(Frame* frame, const layout::Grid& grid);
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
  /// The rest of the command's cycle, once its exchange has ended: what the module reports, then the
  /// outcome, and the announcement, which for an output switch tells the box's state at the end.
  void exchangeEnded(const kalvoro::Answer& answer);
  /// Shows what the scan reads of the answer's document, up to where it stops. Why the answer shows no
  /// whole status document, if it does not: the exchange's failure, or what is wrong with the document.
  std::optional<kalvoro::Failure> updateValues(const kalvoro::Answer& answer);
  void showModule(const kalvoro::ModuleState& state);
  void showField(const kalvoro::ChannelField& field, int n, const kalvoro::Text& text);
  void showField(const kalvoro::ChannelField& field, int n, const std::optional<bool>& on);
  void showSwitch(int n, bool on);
  void showRefusal(const QString& text);

  QLineEdit* ipTextBox = nullptr;
  QLineEdit* portTextBox = nullptr;
  QLineEdit* passwordTextBox = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* updateButton = nullptr;
  accessibility::StatusLine* statusLabel = nullptr;
  /// The text of every field of every channel, by the field and the channel's number.
  std::map<std::pair<const kalvoro::ChannelField*, int>, TextControl> textControls_;
  /// What the operator's commands read: the output boxes, the PWM channels' names and values.
  std::array<QCheckBox*, kalvoro::kOutputs> doValue{};
  std::array<ModuleLabel*, kalvoro::kPwmChannels> pwmName{};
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
