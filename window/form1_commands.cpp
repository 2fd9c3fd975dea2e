// SPDX-License-Identifier: MIT
// Form1's commands: the cycle each one runs, the exchange with the window's settings and showing
// what the module answered.
#include "window/form1.h"

#include "link/commands.h"
#include "link/scan.h"
#include "link/status.h"
#include "window/accessibility.h"
#include "window/channel_names.h"
#include "window/labels.h"
#include "window/shown_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace {

QString toQString(std::u16string_view text) { return QStringView(text).toString(); }

QString shownStatus(kalvoro::Status status) { return toQString(kalvoro::statusText(status)); }

class BusyCursor {
public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A field the scan did not reach keeps what it showed. A text that has not changed costs nothing: no
// repaint, no renaming, no event for screen readers.
bool showText(ModuleLabel* label, const kalvoro::Text& text) {
  if (!text || isShown(label->text(), *text))
    return false;
  accessibility::showText(*label, shownText(*text));
  return true;
}

void showText(QLineEdit* box, const kalvoro::Text& text) {
  if (text && !isShown(box->text(), *text))
    box->setText(shownText(*text));
}

// A channel's name also names its box.
void showName(ModuleLabel* label, QWidget* box, const kalvoro::Text& name, const layout::ChannelControls& controls,
              int n) {
  if (showText(label, name))
    nameBox(box, label->text(), controls, n);
}

} // namespace

void Form1::carryOut(std::function<void()> action) {
  waiting_.push_back(std::move(action));
  if (carryingOut_)
    return;
  carryingOut_ = true;
  while (!waiting_.empty()) {
    const std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
  }
  carryingOut_ = false;
}

void Form1::runCommand(const QString& progressText, std::u16string_view command, const QCheckBox* switched) {
  statusLabel->setStatus(progressText);
  const BusyCursor busy;
  // Paints the in-progress text; the operator's input waits until the command is done, and is then
  // delivered in the order it was made.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  updateValues(httpRequest(command));
  statusLabel->announce(switched ? switched->accessibleName() + (switched->isChecked() ? " checked" : " not checked")
                                 : QString());
}

void Form1::showRefusal(const QString& text) {
  statusLabel->setStatus(text);
  statusLabel->announce();
}

void Form1::refresh() {
  carryOut([this] { runCommand(shownStatus(kalvoro::Status::Connecting), {}); });
}

// Every command is composed as the operator gives it, so it sends what the operator saw: the state of
// the box just clicked, the PWM values as they stood. The box reports every change of its state, the
// window's own writes included; userClick tells them apart.
void Form1::outputClicked(int n) {
  if (!userClick_)
    return;
  accessibility::reportToggle(doValue[n - 1]);
  carryOut([this, n, command = kalvoro::outputCommand(n, doValue[n - 1]->isChecked())] {
    runCommand(shownStatus(kalvoro::Status::Connecting), command, doValue[n - 1]);
  });
}

void Form1::updatePwm() {
  auto request = kalvoro::pwmRequest({{
      {pwmName[0]->text().toStdU16String(), pwmValue[0]->text().toStdU16String()},
      {pwmName[1]->text().toStdU16String(), pwmValue[1]->text().toStdU16String()},
  }});
  if (request.accepted)
    carryOut(
        [this, command = std::move(request.text)] { runCommand(shownStatus(kalvoro::Status::Updating), command); });
  else
    carryOut([this, refusal = toQString(request.text)] { showRefusal(refusal); });
}

kalvoro::Answer Form1::httpRequest(std::u16string_view param) {
  userClick_ = false;
  const std::u16string address = ipTextBox->text().toStdU16String();
  const std::u16string port = portTextBox->text().toStdU16String();
  const std::u16string password = passwordTextBox->text().toStdU16String();
  kalvoro::Answer answer = kalvoro::request({address, port, password}, param, timeouts_);
  if (const auto* failure = std::get_if<kalvoro::Failure>(&answer))
    setError(toQString(failure->reason));
  else
    statusLabel->setStatus(shownStatus(kalvoro::Status::Success));
  return answer;
}

void Form1::updateValues(const kalvoro::Answer& answer) {
  if (const auto* document = std::get_if<std::u16string>(&answer)) {
    const kalvoro::Scanned scanned = kalvoro::scan(*document);
    showModule(scanned.state);
    if (scanned.failure)
      setError(toQString(*scanned.failure));
  }
  userClick_ = true;
}

// Group by group, channel by channel, field by field, as the scan reads them: screen readers hear the
// changes in that order.
void Form1::showModule(const kalvoro::ModuleState& state) {
  for (std::size_t i = 0; i < state.digitalInputs.size(); ++i) {
    const auto& [name, value, count] = state.digitalInputs[i];
    showText(diName[i], name);
    showText(diValue[i], value);
    showText(diCount[i], count);
  }
  for (std::size_t i = 0; i < state.analogInputs.size(); ++i) {
    const auto& [name, value, measure] = state.analogInputs[i];
    showText(aiName[i], name);
    showText(aiValue[i], value);
    showText(aiMeasure[i], measure);
  }
  for (std::size_t i = 0; i < state.outputs.size(); ++i) {
    const auto& [name, on] = state.outputs[i];
    showName(doName[i], doValue[i], name, layout::kOutputControls, static_cast<int>(i + 1));
    if (on)
      doValue[i]->setChecked(*on);
  }
  for (std::size_t i = 0; i < state.pwm.size(); ++i) {
    const auto& [name, value] = state.pwm[i];
    showName(pwmName[i], pwmValue[i], name, layout::kPwmControls, static_cast<int>(i + 1));
    showText(pwmValue[i], value);
  }
}

void Form1::setError(const QString& reason) { statusLabel->setStatus(shownStatus(kalvoro::Status::Error), reason); }
