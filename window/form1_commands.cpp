// SPDX-License-Identifier: MIT
// Form1's commands: the cycle each one runs, the exchange with the window's settings and showing
// what the module answered.
#include "window/form1.h"

#include "link/commands.h"
#include "link/scan.h"
#include "link/status.h"
#include "window/accessibility.h"
#include "window/announcement.h"
#include "window/channel_names.h"
#include "window/labels.h"
#include "window/shown_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <utility>

namespace {

QString toQString(std::u16string_view text) { return QStringView(text).toString(); }

QString shownStatus(kalvoro::Status status) { return toQString(kalvoro::statusText(status)); }

// A field the scan did not reach keeps what it showed. A text that has not changed costs nothing: no
// repaint, no renaming, no event for screen readers. A changed one tells them its new name, which is all
// they need: they read a label's text anew whenever they read it.
bool showText(ModuleLabel* label, const kalvoro::Text& text) {
  if (!text || isShown(label->text(), *text))
    return false;
  label->setText(shownText(*text));
  return true;
}

void showText(QLineEdit* box, const kalvoro::Text& text) {
  if (text && !isShown(box->text(), *text))
    box->setText(shownText(*text));
}

} // namespace

void Form1::closeEvent(QCloseEvent* event) {
  waiting_.clear();
  exchanges_.abandon();
  if (std::exchange(underWay_, std::nullopt)) {
    stillWaiting_.stop();
    QApplication::restoreOverrideCursor();
  }
  QWidget::closeEvent(event);
}

Form1::Command Form1::command(kalvoro::Status progress, std::u16string text, int output) const {
  return {progress,
          {ipTextBox->text().toStdU16String(), portTextBox->text().toStdU16String(),
           passwordTextBox->text().toStdU16String(), std::move(text)},
          output};
}

void Form1::carryOut(Command command) {
  waiting_.push_back(std::move(command));
  if (underWay_)
    return;
  // Working, and still taking input.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  startNext();
}

void Form1::startNext() {
  underWay_ = std::move(waiting_.front());
  waiting_.pop_front();
  statusLabel->setStatus(shownStatus(underWay_->progress));
  pwmEdited_ = {};
  stillWaiting_.start();
  httpRequest(*underWay_);
}

void Form1::httpRequest(const Command& command) { exchanges_.start(command.exchange, timeouts_); }

void Form1::tellStillWaiting() {
  if (underWay_ && statusLabel->text() == shownStatus(underWay_->progress))
    statusLabel->announce();
}

void Form1::answerArrived(kalvoro::Answer answer) {
  const auto show = [this, answer = std::move(answer)] { exchangeEnded(answer); };
  QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void Form1::exchangeEnded(const kalvoro::Answer& answer) {
  if (!underWay_)
    return;
  stillWaiting_.stop();
  const int output = underWay_->output;
  if (output)
    --switchesAwaited_[output - 1];
  const bool tickedBefore = output && doValue[output - 1]->isChecked();
  const std::optional<kalvoro::Failure> failure = updateValues(answer);
  if (failure)
    statusLabel->setStatus(shownStatus(kalvoro::Status::Error), toQString(kalvoro::reasonText(*failure)));
  else
    statusLabel->setStatus(shownStatus(kalvoro::Status::Success));
  QString outcome;
  if (output) {
    // A switch that the module did not answer goes back to what the module last reported, unless the
    // operator has switched it again since.
    if (failure && switchesAwaited_[output - 1] == 0)
      showSwitch(output, reported_[output - 1]);
    // A screen reader that is still busy with the tick may pass over the box's going back.
    const QCheckBox* box = doValue[output - 1];
    if (accessibility::kAnnouncementTellsSwitch || box->isChecked() != tickedBefore)
      outcome = box->accessibleName() + (box->isChecked() ? " checked" : " not checked");
  }
  statusLabel->announce(outcome);
  underWay_.reset();
  if (waiting_.empty())
    QApplication::restoreOverrideCursor();
  else
    startNext();
}

void Form1::showRefusal(const QString& text) {
  statusLabel->setStatus(text);
  statusLabel->announce();
}

void Form1::refresh() { carryOut(command(kalvoro::Status::Connecting, {})); }

// A command is composed as the operator gives it, so it sends what the operator saw: the state the box
// was just given, the PWM values and the settings as they stand. The box reports every change of its
// state, the window's own writes included; userClick tells them apart.
void Form1::outputClicked(int n) {
  if (!userClick_)
    return;
  ++switchesAwaited_[n - 1];
  carryOut(command(kalvoro::Status::Connecting, kalvoro::outputCommand(n, doValue[n - 1]->isChecked()), n));
}

void Form1::updatePwm() {
  auto request = kalvoro::pwmRequest({{
      {pwmName[0]->text().toStdU16String(), pwmValue[0]->text().toStdU16String()},
      {pwmName[1]->text().toStdU16String(), pwmValue[1]->text().toStdU16String()},
  }});
  if (request.accepted)
    carryOut(command(kalvoro::Status::Updating, std::move(request.text)));
  else
    showRefusal(toQString(request.text));
}

std::optional<kalvoro::Failure> Form1::updateValues(const kalvoro::Answer& answer) {
  const auto* document = std::get_if<std::u16string>(&answer);
  if (!document)
    return std::get<kalvoro::Failure>(answer);
  const kalvoro::Scanned scanned = kalvoro::scan(*document);
  showModule(scanned.state);
  return scanned.failure;
}

// Group by group, channel by channel, field by field, as the scan reads them: screen readers hear the
// changes in that order.
void Form1::showModule(const kalvoro::ModuleState& state) {
  kalvoro::forEachField(state, [this](const kalvoro::ChannelGroup&, int n, const kalvoro::ChannelField& field,
                                      const auto& value) { showField(field, n, value); });
}

// The boxes that show a text are the PWM values'; the state a field holds is an output's.
void Form1::showField(const kalvoro::ChannelField& field, int n, const kalvoro::Text& text) {
  const TextControl& shown = textControls_.at({&field, n});
  if (ModuleLabel* const* label = std::get_if<ModuleLabel*>(&shown.shows)) {
    if (showText(*label, text) && shown.namedBox)
      nameBox(shown.namedBox, (*label)->text(), *shown.controls, n);
  } else if (!pwmEdited_[n - 1]) {
    showText(std::get<QLineEdit*>(shown.shows), text);
  }
}

void Form1::showField(const kalvoro::ChannelField&, int n, const std::optional<bool>& on) {
  if (!on)
    return;
  reported_[n - 1] = *on;
  if (switchesAwaited_[n - 1] == 0)
    showSwitch(n, *on);
}

// The window's own write of a box, which sends nothing.
void Form1::showSwitch(int n, bool on) {
  userClick_ = false;
  doValue[n - 1]->setChecked(on);
  userClick_ = true;
}
