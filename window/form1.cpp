// SPDX-License-Identifier: MIT
// Form1: the client's only window, built from the tables of window/layout.h.
#include "window/form1.h"

#include "link/commands.h"
#include "link/scan.h"
#include "link/status.h"
#include "window/accessibility.h"
#include "window/frame.h"
#include "window/labels.h"
#include "window/layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

using namespace layout;

namespace {

constexpr char32_t kNumeroSign = U'\u2116';

// The numero sign heads the number columns where the window's face draws it. Where the face has
// none, another face's glyph may not fit the row; a face that squeezes it into the width of an N (as
// Wine's Tahoma does) makes it unreadable at 8 points. "No." says the same in any face.
QString numberHeader(const QFont& face) {
  const QFontMetrics metrics(face);
  const QString numero = QString::fromUcs4(&kNumeroSign, 1);
  const bool drawn =
      metrics.inFontUcs4(kNumeroSign) && metrics.horizontalAdvance(numero) > metrics.horizontalAdvance(u'N');
  return drawn ? numero : QStringLiteral("No.");
}

QString toQString(std::u16string_view text) { return QStringView(text).toString(); }

// Fields are small boxes. A text longer than any real name or value is cut, visibly, so that an
// answer of any size is laid out and painted at once.
constexpr std::size_t kMaxShownCharacters = 256;

QString shownText(std::u16string_view text) {
  if (text.size() <= kMaxShownCharacters)
    return toQString(text);
  std::size_t kept = kMaxShownCharacters - 1;
  if (QChar::isHighSurrogate(text[kept - 1]))
    --kept;
  return toQString(text.substr(0, kept)) + QChar(u'\u2026');
}

bool isShown(const QString& shown, std::u16string_view text) {
  return text.size() <= kMaxShownCharacters && QStringView(shown) == QStringView(text);
}

const QString kConnecting = QStringLiteral("Connecting...");
const QString kUpdating = QStringLiteral("Updating...");

constexpr auto kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

template <typename Widget, typename Parent> Widget* place(Parent* parent, const QString& name, const Twips& geometry) {
  auto* widget = new Widget(parent);
  widget->setObjectName(name);
  widget->setGeometry(pixels(geometry));
  return widget;
}

// Module texts are shown as they came, never as rich text.
template <typename Label = QLabel, typename Parent>
Label* placeLabel(Parent* parent, const QString& name, const QString& text, const Twips& geometry,
                  Qt::Alignment alignment) {
  auto* label = place<Label>(parent, name, geometry);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setText(text);
  return label;
}

// The program's own captions keep their place in the table but are never clipped: a text wider than
// its label grows the label away from the side it is aligned to.
QLabel* fitCaption(QLabel* label) {
  QRect geometry = label->geometry();
  const int extra = label->fontMetrics().horizontalAdvance(label->text()) + 2 - geometry.width();
  if (extra <= 0)
    return label;
  if (label->alignment() & Qt::AlignRight)
    geometry.setLeft(geometry.left() - extra);
  else if (label->alignment() & Qt::AlignHCenter)
    geometry.adjust(-extra / 2, 0, extra - extra / 2, 0);
  else
    geometry.setRight(geometry.right() + extra);
  label->setGeometry(geometry);
  return label;
}

struct LabelledBox {
  QLabel* caption;
  QLineEdit* box;
};

template <typename Caption>
LabelledBox placeBox(Frame* parent, const BoxRow& row, const QString& captionName, const QString& boxName,
                     Qt::Alignment captionAlignment) {
  return {fitCaption(placeLabel<Caption>(parent, captionName, row.caption, row.captionGeometry, captionAlignment)),
          place<QLineEdit>(parent, boxName, row.boxGeometry)};
}

QString channelControlName(const kalvoro::ChannelGroup& group, const kalvoro::ChannelField& field, int n) {
  return QString::fromStdU16String(kalvoro::controlName(group, field, n));
}

// What a screen reader adds to a channel's control: "output 3", and for a field "digital input 2, count".
QString channelDescription(const kalvoro::ChannelGroup& group, int n) {
  return QString("%1 %2").arg(QStringView(group.kind)).arg(n);
}
QString fieldDescription(const kalvoro::ChannelGroup& group, const kalvoro::ChannelField& field, int n) {
  return channelDescription(group, n) + ", " + QStringView(field.element).toString().toLower();
}

// A title bar and a task bar show the icon at these sizes; larger ones come from the program's icon
// resource on Windows and from the icon theme, through the desktop entry, elsewhere. Each size added
// here is decoded at start-up.
QIcon kalvoroIcon() {
  QIcon icon;
  for (const int size : {16, 32})
    icon.addFile(QString(":/kalvoro/icon-%1.png").arg(size), QSize(size, size));
  return icon;
}

class BusyCursor {
public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
  Q_INIT_RESOURCE(resources);
  accessibility::install();
  setWindowTitle("Kalvoro HTTP");
  setWindowIcon(kalvoroIcon());
  setFixedSize(pixels(kClientArea).size());
  QFont face = font();
  face.setPointSize(kFontPointSize);
  setFont(face);
  buildControls();
  for (QWidget* control : findChildren<QWidget*>())
    if (!control->objectName().isEmpty())
      controls_.insert(control->objectName(), control);
  // Until a scan names them, the output boxes bear their numbers and the PWM boxes the initial captions.
  for (const QLabel* caption : findChildren<QLabel*>())
    accessibility::nameBoxAfter(controls_, *caption);
  userClick_ = true;
}

void Form1::buildControls() {
  std::array<Frame*, FrameCount> frames{};
  for (int f = 0; f < FrameCount; ++f) {
    frames[f] = place<Frame>(this, kFrames[f].name, kFrames[f].geometry);
    frames[f]->setTitle(kFrames[f].caption);
  }
  for (const Grid& grid : kGrids)
    buildGrid(frames[grid.frame], grid);
  buildSettings(frames[Settings]);
  buildPwm(frames[Pwm]);
  // Without a name of its own the status line is named by its text.
  auto* statusBar = place<accessibility::StatusBar>(this, {}, kStatusLabel);
  statusLabel = placeLabel<accessibility::StatusLine>(statusBar, "statusLabel", {},
                                                      {0, 0, kStatusLabel.width, kStatusLabel.height}, kCentred);
  statusLabel->setStatus({});
  setReadingOrder();
}

void Form1::buildGrid(Frame* frame, const Grid& grid) {
  fitCaption(
      placeLabel(frame, {}, numberHeader(font()), {grid.numberLeft, kHeaderTop, kNumberWidth, kRowHeight}, kCentred));
  for (const Column& column : grid.columns)
    fitCaption(placeLabel(frame, {}, column.header, {column.headerLeft, kHeaderTop, column.headerWidth, kRowHeight},
                          kCentred));
  for (int row = 0; row < kGridRows; ++row) {
    const int n = grid.firstChannel + row;
    const int top = kFirstRowTop + kRowPitch * row;
    placeLabel(frame, {}, QString::number(n), {grid.numberLeft, top, kNumberWidth, kRowHeight}, kCentred);
    for (std::size_t i = 0; i < grid.columns.size(); ++i) {
      const kalvoro::ChannelField& field = grid.group.fields[i];
      const QString name = channelControlName(grid.group, field, n);
      const Twips geometry{grid.columns[i].left, top, grid.columns[i].width, kRowHeight};
      // A label's name is the module's text it shows, a box's the output's name; the description tells
      // which field or output it is.
      if (field.property == kalvoro::Property::Value)
        wireOutputBox(n, place<OnFrame<QCheckBox>>(frame, name, geometry))
            ->setAccessibleDescription(channelDescription(grid.group, n));
      else
        accessibility::readAsCell(placeLabel<ModuleLabel>(frame, name, {}, geometry, kCentred))
            ->setAccessibleDescription(fieldDescription(grid.group, field, n));
    }
  }
}

void Form1::buildSettings(Frame* frame) {
  std::array<QLineEdit*, std::size(kSettingRows)> boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto [caption, box] =
        placeBox<QLabel>(frame, kSettingRows[i].row, {}, kSettingRows[i].box, Qt::AlignRight | Qt::AlignVCenter);
    // A setting's box is named by its caption, as its buddy.
    caption->setBuddy(box);
    box->setAlignment(Qt::AlignCenter);
    boxes[i] = box;
  }
  ipTextBox = boxes[0];
  portTextBox = boxes[1];
  passwordTextBox = boxes[2];
  ipTextBox->setText(KALVORO_DEFAULT_ADDRESS);
  portTextBox->setText("7171");
  passwordTextBox->setText(KALVORO_DEFAULT_PASSWORD);
  passwordTextBox->setEchoMode(QLineEdit::Password);

  auto* picture = place<QLabel>(frame, "Picture2", kPicture);
  picture->setAccessibleName("Kalvoro");
  picture->setAlignment(Qt::AlignCenter);
  // QIcon takes logo@2x.png beside logo.png for screens of twice the density.
  picture->setPixmap(QIcon(":/kalvoro/logo.png").pixmap(kLogoSize));
  refreshButton = place<QPushButton>(frame, "refreshButton", kRefreshButton);
  refreshButton->setText("Refresh");
  connect(refreshButton, &QPushButton::clicked, this, &Form1::refresh);
}

void Form1::buildPwm(Frame* frame) {
  const auto& [nameField, valueField] = kalvoro::kPwmFields;
  for (int n = 1; n <= kalvoro::kPwmGroup.channels; ++n) {
    const auto [caption, box] =
        placeBox<ModuleLabel>(frame, kPwmRows[n - 1], channelControlName(kalvoro::kPwmGroup, nameField, n),
                              channelControlName(kalvoro::kPwmGroup, valueField, n), Qt::AlignLeft | Qt::AlignVCenter);
    // The box is named after the channel's name (accessibility::nameBoxAfter), not by a buddy, which
    // would turn a '&' in the module's name into a shortcut.
    accessibility::readAsCell(caption)->setAccessibleDescription(fieldDescription(kalvoro::kPwmGroup, nameField, n));
    box->setAccessibleDescription(fieldDescription(kalvoro::kPwmGroup, valueField, n));
    pwmName[n - 1] = caption;
    pwmValue[n - 1] = box;
  }
  updateButton = place<QPushButton>(frame, "updateButton", kUpdateButton);
  updateButton->setText("Update");
  connect(updateButton, &QPushButton::clicked, this, &Form1::updatePwm);
}

// Tab walks the window as it reads: settings, Refresh, the outputs, then the PWM values and Update.
void Form1::setReadingOrder() {
  std::vector<QWidget*> tabOrder = {ipTextBox, portTextBox, passwordTextBox, refreshButton};
  tabOrder.insert(tabOrder.end(), doValue.begin(), doValue.end());
  tabOrder.insert(tabOrder.end(), pwmValue.begin(), pwmValue.end());
  tabOrder.push_back(updateButton);
  for (std::size_t i = 1; i < tabOrder.size(); ++i)
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

// The box reports every change of its state, the scan's writes included; userClick tells them apart.
QCheckBox* Form1::wireOutputBox(int n, QCheckBox* box) {
  doValue[n - 1] = box;
  connect(box, &QCheckBox::toggled, this, [this, n] { outputClicked(n); });
  return box;
}

std::u16string Form1::httpRequest(std::u16string_view param) { return kalvoro::httpRequest(*this, param, timeouts_); }

void Form1::updateValues(std::u16string_view sourceString) { kalvoro::updateValues(*this, sourceString); }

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
  carryOut([this] { runCommand(kConnecting, {}); });
}

// Every command is composed as the operator gives it, so it sends what the operator saw: the state of
// the box just clicked, the PWM values as they stood.
void Form1::outputClicked(int n) {
  if (!userClick_)
    return;
  accessibility::reportToggle(doValue[n - 1]);
  carryOut([this, n, command = kalvoro::outputCommand(n, doValue[n - 1]->isChecked())] {
    runCommand(kConnecting, command, doValue[n - 1]);
  });
}

void Form1::updatePwm() {
  auto request = kalvoro::pwmRequest({{
      {pwmName[0]->text().toStdU16String(), pwmValue[0]->text().toStdU16String()},
      {pwmName[1]->text().toStdU16String(), pwmValue[1]->text().toStdU16String()},
  }});
  if (request.accepted)
    carryOut([this, command = std::move(request.text)] { runCommand(kUpdating, command); });
  else
    carryOut([this, refusal = toQString(request.text)] { showRefusal(refusal); });
}

std::u16string Form1::settingText(kalvoro::Setting setting) const {
  switch (setting) {
  case kalvoro::Setting::Address:
    return ipTextBox->text().toStdU16String();
  case kalvoro::Setting::Port:
    return portTextBox->text().toStdU16String();
  case kalvoro::Setting::Password:
    return passwordTextBox->text().toStdU16String();
  }
  return {};
}

void Form1::setStatus(std::u16string_view text) { statusLabel->setStatus(toQString(text)); }

// The scan of the empty text that a failed exchange leaves fails too; the exchange's reason stands.
void Form1::setError(std::u16string_view reason) {
  const QString error = toQString(kalvoro::kStatusError);
  if (statusLabel->text() != error)
    statusLabel->setStatus(error, toQString(reason));
}

// A text that has not changed costs nothing: no repaint, no renaming, no event for screen readers.
bool Form1::setControlProperty(std::u16string_view control, kalvoro::Property property, kalvoro::PropertyValue value) {
  QWidget* widget = controls_.value(toQString(control));
  if (const auto* ticked = std::get_if<bool>(&value)) {
    auto* box = qobject_cast<QCheckBox*>(widget);
    if (!box || property != kalvoro::Property::Value)
      return false;
    box->setChecked(*ticked);
    return true;
  }
  const auto text = std::get<std::u16string_view>(value);
  if (auto* label = dynamic_cast<ModuleLabel*>(widget); label && property == kalvoro::Property::Caption) {
    if (!isShown(label->text(), text)) {
      accessibility::showText(*label, shownText(text));
      accessibility::nameBoxAfter(controls_, *label);
    }
    return true;
  }
  if (auto* box = qobject_cast<QLineEdit*>(widget); box && property == kalvoro::Property::Text) {
    if (!isShown(box->text(), text))
      box->setText(shownText(text));
    return true;
  }
  return false;
}
