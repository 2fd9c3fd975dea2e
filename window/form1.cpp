// SPDX-License-Identifier: MIT
// Form1: the client's only window, built from the tables of window/layout.h.
#include "window/form1.h"

#include "window/accessibility.h"
#include "window/channel_names.h"
#include "window/frame.h"
#include "window/labels.h"
#include "window/layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShortcutEvent>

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
// its label grows the label away from the side it is aligned to. The '&' that marks a buddy's access key
// takes no room.
template <typename Label> Label* fitCaption(Label* label) {
  QRect geometry = label->geometry();
  const int painted = label->fontMetrics().size(label->buddy() ? Qt::TextShowMnemonic : 0, label->text()).width();
  const int extra = painted + 2 - geometry.width();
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

template <typename Caption> struct LabelledBox {
  Caption* caption;
  QLineEdit* box;
};

template <typename Caption>
LabelledBox<Caption> placeBox(Frame* parent, const BoxRow& row, const QString& captionName, const QString& boxName,
                              Qt::Alignment captionAlignment) {
  return {placeLabel<Caption>(parent, captionName, row.caption, row.captionGeometry, captionAlignment),
          place<QLineEdit>(parent, boxName, row.boxGeometry)};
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

// Qt's access key presses its button a tenth of a second later, so that a key pressed after it could act
// first; this one presses it at once, as Space and Return do, and commands come in the order of their keys.
class PressAtOnce : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* button, QEvent* event) override {
    if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
      return false;
    static_cast<QAbstractButton*>(button)->click();
    return true;
  }
};

// Keys press a frame's button as on every desktop: Return or Enter on the button or in one of the
// frame's boxes, and the button's access key. Each press is a click, whatever key made it.
void pressByKeys(QPushButton* button, std::span<QLineEdit* const> boxes) {
  button->setAutoDefault(true);
  button->installEventFilter(new PressAtOnce(button));
  for (QLineEdit* box : boxes)
    QObject::connect(box, &QLineEdit::returnPressed, button, &QAbstractButton::click);
}

// The logo in the variant for the window's background: its lettering, dark on a light window, would be
// lost on a dark one. A change of the system's theme changes the palette, and the variant with it.
class Logo : public QLabel {
public:
  explicit Logo(QWidget* parent) : QLabel(parent) { showVariant(); }

protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
      showVariant();
  }

private:
  void showVariant() {
    const bool dark = palette().color(QPalette::Window).lightness() < palette().color(QPalette::WindowText).lightness();
    // QIcon takes the @2x file beside each for screens of twice the density.
    setPixmap(QIcon(dark ? ":/kalvoro/logo-dark.png" : ":/kalvoro/logo.png").pixmap(kLogoSize));
  }
};

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
  Q_INIT_RESOURCE(resources);
  accessibility::install();
  accessibility::readAsWindow(this);
  setWindowTitle(kWindowTitle);
  setWindowIcon(kalvoroIcon());
  setFixedSize(pixels(kClientArea).size());
  QFont face = font();
  face.setPointSize(kFontPointSize);
  setFont(face);
  buildControls();
  // A second after an exchange began, screen readers hear that it still waits.
  stillWaiting_.setSingleShot(true);
  stillWaiting_.setInterval(1000);
  connect(&stillWaiting_, &QTimer::timeout, this, &Form1::tellStillWaiting);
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

// A text field's column holds labels, an output state's the output boxes.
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
    TextControl* channelName = nullptr;
    QWidget* channelBox = nullptr;
    for (std::size_t i = 0; i < grid.columns.size(); ++i) {
      const kalvoro::ChannelField& field = grid.group.fields[i];
      const QString name = controlName(grid.controls, field, n);
      const Twips geometry{grid.columns[i].left, top, grid.columns[i].width, kRowHeight};
      // A label's name is the module's text it shows, a box's the output's name; the description tells
      // which field or output it is.
      if (!kalvoro::holdsState(field)) {
        auto* text = placeLabel<ModuleLabel>(frame, name, {}, geometry, kCentred);
        accessibility::readAsCell(text)->setAccessibleDescription(fieldDescription(grid.controls, field, n));
        TextControl& shown = textControls_[{&field, n}] = {text, nullptr, &grid.controls};
        if (kalvoro::isName(field))
          channelName = &shown;
        continue;
      }
      auto* box = place<OnFrame<QCheckBox>>(frame, name, geometry);
      box->setAccessibleDescription(channelDescription(grid.controls, n));
      nameBox(box, {}, grid.controls, n);
      connect(box, &QCheckBox::toggled, this, [this, n] { outputClicked(n); });
      doValue[n - 1] = box;
      channelBox = box;
    }
    if (channelName)
      channelName->namedBox = channelBox;
  }
}

void Form1::buildSettings(Frame* frame) {
  std::array<QLineEdit*, std::size(kSettingRows)> boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto [caption, box] =
        placeBox<QLabel>(frame, kSettingRows[i].row, {}, kSettingRows[i].box, Qt::AlignRight | Qt::AlignVCenter);
    // A setting's box is named by its caption, as its buddy, whose access key puts the focus in it.
    caption->setBuddy(box);
    fitCaption(caption);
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

  auto* picture = place<Logo>(frame, "Picture2", kPicture);
  picture->setAccessibleName("Kalvoro");
  picture->setAlignment(Qt::AlignCenter);
  refreshButton = place<QPushButton>(frame, "refreshButton", kRefreshButton);
  refreshButton->setText("&Refresh");
  connect(refreshButton, &QPushButton::clicked, this, &Form1::refresh);
  pressByKeys(refreshButton, boxes);
  connect(new QShortcut(Qt::Key_F5, this), &QShortcut::activated, refreshButton, &QAbstractButton::click);
}

void Form1::buildPwm(Frame* frame) {
  const auto& [nameField, valueField] = kalvoro::kPwmFields;
  for (int n = 1; n <= kalvoro::kPwmGroup.channels; ++n) {
    const auto [caption, box] =
        placeBox<ModuleLabel>(frame, kPwmRows[n - 1], controlName(kPwmControls, nameField, n),
                              controlName(kPwmControls, valueField, n), Qt::AlignLeft | Qt::AlignVCenter);
    // The box is named after the channel's name (nameBox), not by a buddy, which would turn a '&' in
    // the module's name into a shortcut.
    accessibility::readAsCell(fitCaption(caption))
        ->setAccessibleDescription(fieldDescription(kPwmControls, nameField, n));
    box->setAccessibleDescription(fieldDescription(kPwmControls, valueField, n));
    nameBox(box, caption->text(), kPwmControls, n);
    textControls_[{&nameField, n}] = {caption, box, &kPwmControls};
    textControls_[{&valueField, n}] = {box, nullptr, &kPwmControls};
    pwmName[n - 1] = caption;
    pwmValue[n - 1] = box;
    connect(box, &QLineEdit::textEdited, this, [this, n] { pwmEdited_[n - 1] = true; });
  }
  updateButton = place<QPushButton>(frame, "updateButton", kUpdateButton);
  updateButton->setText("&Update");
  connect(updateButton, &QPushButton::clicked, this, &Form1::updatePwm);
  pressByKeys(updateButton, pwmValue);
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
