// SPDX-License-Identifier: MIT
// Form1: the client's only window, built from tables of positions in twips.
#include "window/form1.h"

#include "link/commands.h"
#include "link/scan.h"
#include "window/accessibility.h"
#include "window/frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <span>
#include <vector>

namespace {

constexpr int kTwipsPerPixel = 15;

struct Twips {
  int left;
  int top;
  int width;
  int height;
};

QRect pixels(const Twips& t) {
  return {t.left / kTwipsPerPixel, t.top / kTwipsPerPixel, t.width / kTwipsPerPixel, t.height / kTwipsPerPixel};
}

constexpr Twips kClientArea{0, 0, 9960, 7890};
constexpr int kFontPointSize = 8;

enum FrameIndex { DigitalInputs, Settings, Pwm, Outputs, AnalogInputs, FrameCount };

struct FrameSpec {
  const char* name;
  const char* caption;
  Twips geometry;
};
constexpr FrameSpec kFrames[FrameCount] = {
    {"digitalInFrame", "Digital Inputs", {120, 120, 3975, 3495}},
    {"Frame1", "Settings", {4200, 120, 5655, 1695}},
    {"pwmFrame", "PWM", {7320, 1920, 2535, 1695}},
    {"Frame3", "Outputs", {120, 3720, 5775, 3495}},
    {"Frame2", "Analog Inputs", {6000, 3720, 3855, 3495}},
};

// The channel grids: a header row, then eight rows of channels.
constexpr int kGridRows = 8;
constexpr int kHeaderTop = 240;
constexpr int kFirstRowTop = 600;
constexpr int kRowPitch = 360;
constexpr int kRowHeight = 255;
constexpr int kNumberWidth = 255;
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

enum class Cell { Label, Box };

struct Column {
  const char* header;
  const char* field; // what a label tells, for screen readers; the box is the output itself
  int headerLeft;
  int headerWidth;
  const char* control;
  int left;
  int width;
  Cell cell = Cell::Label;
};

constexpr Column kDigitalInputColumns[] = {
    {"Name", "name", 360, 975, "diName", 360, 975},
    {"Value", "value", 1560, 855, "diValue", 1560, 975},
    {"Count", "count", 2880, 615, "diCount", 2760, 975},
};
constexpr Column kAnalogInputColumns[] = {
    {"Name", "name", 360, 975, "aiName", 360, 975},
    {"Value", "value", 1560, 855, "aiValue", 1560, 975},
    {"Measure", "measure", 2880, 615, "aiMeasure", 2760, 975},
};
constexpr Column kLowOutputColumns[] = {
    {"Name", "name", 360, 975, "doName", 360, 975},
    {"Value", "", 1560, 855, "doValue", 1920, kRowHeight, Cell::Box},
};
constexpr Column kHighOutputColumns[] = {
    {"Name", "name", 3360, 975, "doName", 3360, 975},
    {"Value", "", 4560, 855, "doValue", 4920, kRowHeight, Cell::Box},
};

struct Grid {
  FrameIndex frame;
  const char* channelKind;
  int firstChannel;
  int numberLeft;
  std::span<const Column> columns;
};
constexpr Grid kGrids[] = {
    {DigitalInputs, "digital input", 1, 120, kDigitalInputColumns},
    {AnalogInputs, "analog input", 1, 120, kAnalogInputColumns},
    {Outputs, "output", 1, 120, kLowOutputColumns},
    {Outputs, "output", 9, 2880, kHighOutputColumns},
};

// A caption beside a text box. A settings box is named by its caption, as its buddy; a PWM box is named
// after its channel's name label (kNamedBoxes), as a buddy would turn a '&' in a module's name into a shortcut.
struct BoxRow {
  const char* caption;
  const char* captionName;
  Twips captionGeometry;
  const char* box;
  Twips boxGeometry;
  const char* channel = nullptr;
};
constexpr BoxRow kSettingRows[] = {
    {"IP", "", {120, 360, 735, 255}, "ipTextBox", {960, 360, 2175, 285}},
    {"Port", "", {120, 720, 735, 255}, "portTextBox", {960, 720, 2175, 285}},
    {"Password", "", {120, 1080, 735, 255}, "passwordTextBox", {960, 1080, 2175, 285}},
};
constexpr BoxRow kPwmRows[] = {
    {"PWM1", "pwmName1", {240, 240, 735, 255}, "pwmValue1", {1080, 240, 1215, 285}, "PWM 1"},
    {"PWM2", "pwmName2", {240, 720, 735, 255}, "pwmValue2", {1080, 720, 1215, 285}, "PWM 2"},
};

constexpr Twips kPicture{3240, 360, 2175, 495};
constexpr QSize kLogoSize{135, 27};
constexpr Twips kRefreshButton{3360, 1080, 2055, 495};
constexpr Twips kUpdateButton{240, 1200, 2055, 375};
constexpr Twips kStatusLabel{120, 7440, 9615, 255};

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

const QString kConnecting = QStringLiteral("Connecting...");
const QString kUpdating = QStringLiteral("Updating...");

constexpr auto kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

template <typename Widget> Widget* place(QWidget* parent, const QString& name, const Twips& geometry) {
  auto* widget = new Widget(parent);
  widget->setObjectName(name);
  widget->setGeometry(pixels(geometry));
  return widget;
}

// Module texts are shown as they came, never as rich text.
template <typename Label = QLabel>
Label* placeLabel(QWidget* parent, const QString& name, const QString& text, const Twips& geometry,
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

LabelledBox placeBox(QWidget* parent, const BoxRow& row, Qt::Alignment captionAlignment) {
  // A channel's caption shows the module's name for the channel once a scan has written it.
  QLabel* caption = row.channel
                        ? placeLabel<accessibility::ModuleText>(parent, row.captionName, row.caption,
                                                                row.captionGeometry, captionAlignment)
                        : placeLabel(parent, row.captionName, row.caption, row.captionGeometry, captionAlignment);
  const LabelledBox placed{fitCaption(caption), place<QLineEdit>(parent, row.box, row.boxGeometry)};
  if (row.channel) {
    placed.caption->setAccessibleDescription(QString(row.channel) + ", name");
    placed.box->setAccessibleDescription(QString(row.channel) + ", value");
  } else {
    placed.caption->setBuddy(placed.box);
  }
  return placed;
}

QIcon kalvoroIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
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
  // The tables were drawn for a small 8-point face; larger text would crowd the grids.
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
  QGroupBox* frames[FrameCount];
  for (int f = 0; f < FrameCount; ++f) {
    frames[f] = place<Frame>(this, kFrames[f].name, kFrames[f].geometry);
    frames[f]->setTitle(kFrames[f].caption);
  }

  for (const Grid& grid : kGrids) {
    QWidget* frame = frames[grid.frame];
    fitCaption(
        placeLabel(frame, {}, numberHeader(font()), {grid.numberLeft, kHeaderTop, kNumberWidth, kRowHeight}, kCentred));
    for (const Column& column : grid.columns)
      fitCaption(placeLabel(frame, {}, column.header, {column.headerLeft, kHeaderTop, column.headerWidth, kRowHeight},
                            kCentred));
    for (int row = 0; row < kGridRows; ++row) {
      const int top = kFirstRowTop + kRowPitch * row;
      const QString channel = QString::number(grid.firstChannel + row);
      placeLabel(frame, {}, channel, {grid.numberLeft, top, kNumberWidth, kRowHeight}, kCentred);
      for (const Column& column : grid.columns) {
        const QString name = column.control + channel;
        const Twips geometry{column.left, top, column.width, kRowHeight};
        // A label's name is the module's text it shows, a box's the output's name (kNamedBoxes); the
        // description tells which field or output it is.
        const QString what = QString("%1 %2").arg(grid.channelKind, channel);
        if (column.cell == Cell::Box)
          wireOutputBox(grid.firstChannel + row, place<QCheckBox>(frame, name, geometry))
              ->setAccessibleDescription(what);
        else
          placeLabel<accessibility::ModuleText>(frame, name, {}, geometry, kCentred)
              ->setAccessibleDescription(what + ", " + column.field);
      }
    }
  }

  QWidget* settings = frames[Settings];
  QLineEdit* settingBoxes[std::size(kSettingRows)];
  for (std::size_t i = 0; i < std::size(kSettingRows); ++i) {
    settingBoxes[i] = placeBox(settings, kSettingRows[i], Qt::AlignRight | Qt::AlignVCenter).box;
    settingBoxes[i]->setAlignment(Qt::AlignCenter);
  }
  ipTextBox = settingBoxes[0];
  portTextBox = settingBoxes[1];
  passwordTextBox = settingBoxes[2];
  ipTextBox->setText(KALVORO_DEFAULT_ADDRESS);
  portTextBox->setText("7171");
  passwordTextBox->setText(KALVORO_DEFAULT_PASSWORD);
  passwordTextBox->setEchoMode(QLineEdit::Password);

  auto* picture = place<QLabel>(settings, "Picture2", kPicture);
  picture->setAccessibleName("Kalvoro");
  picture->setAlignment(Qt::AlignCenter);
  // QIcon takes logo@2x.png beside logo.png for screens of twice the density.
  picture->setPixmap(QIcon(":/kalvoro/logo.png").pixmap(kLogoSize));
  auto* refreshButton = place<QPushButton>(settings, "refreshButton", kRefreshButton);
  refreshButton->setText("Refresh");
  connect(refreshButton, &QPushButton::clicked, this, &Form1::refresh);

  for (std::size_t i = 0; i < std::size(kPwmRows); ++i) {
    const auto [caption, box] = placeBox(frames[Pwm], kPwmRows[i], Qt::AlignLeft | Qt::AlignVCenter);
    pwmName[i] = caption;
    pwmValue[i] = box;
  }
  auto* updateButton = place<QPushButton>(frames[Pwm], "updateButton", kUpdateButton);
  updateButton->setText("Update");
  connect(updateButton, &QPushButton::clicked, this, &Form1::updatePwm);

  // Without a name of its own the status line is named by its text.
  statusLabel = placeLabel<accessibility::StatusLine>(this, "statusLabel", {}, kStatusLabel, kCentred);
  statusLabel->setAccessibleDescription("status");

  // Tab walks the window as it reads: settings, Refresh, the outputs, then the PWM values and Update.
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

void Form1::runCommand(const QString& progressText, const std::function<std::u16string()>& command) {
  statusLabel->setText(progressText);
  const BusyCursor busy;
  QCoreApplication::processEvents();
  updateValues(httpRequest(command()));
  statusLabel->announce();
}

void Form1::refresh() {
  runCommand(kConnecting, [] { return std::u16string(); });
}

void Form1::outputClicked(int n) {
  if (!userClick_)
    return;
  accessibility::reportToggle(doValue[n - 1]);
  // Read after the pump: a toggle of the same box queued behind this one has run its own cycle by
  // then, and the box shows the operator's last word.
  runCommand(kConnecting, [this, n] { return kalvoro::outputCommand(n, doValue[n - 1]->isChecked()); });
}

void Form1::updatePwm() {
  const auto request = kalvoro::pwmRequest({{
      {pwmName[0]->text().toStdU16String(), pwmValue[0]->text().toStdU16String()},
      {pwmName[1]->text().toStdU16String(), pwmValue[1]->text().toStdU16String()},
  }});
  if (!request.accepted) {
    statusLabel->setText(toQString(request.text));
    statusLabel->announce();
    return;
  }
  // The texts checked above, not the boxes after the pump: a value typed meanwhile was never checked.
  runCommand(kUpdating, [&request] { return request.text; });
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

void Form1::setStatus(std::u16string_view text) { statusLabel->setText(toQString(text)); }

bool Form1::setControlProperty(std::u16string_view control, std::u16string_view property,
                               kalvoro::PropertyValue value) {
  QWidget* widget = controls_.value(toQString(control));
  const auto* text = std::get_if<std::u16string_view>(&value);
  const auto* state = std::get_if<int>(&value);
  if (auto* label = qobject_cast<QLabel*>(widget); label && property == u"Caption" && text) {
    label->setText(shownText(*text));
    accessibility::nameBoxAfter(controls_, *label);
    return true;
  }
  if (auto* box = qobject_cast<QLineEdit*>(widget); box && property == u"Text" && text) {
    box->setText(shownText(*text));
    return true;
  }
  if (auto* box = qobject_cast<QCheckBox*>(widget);
      box && property == u"value" && state && (*state == 0 || *state == 1)) {
    box->setChecked(*state == 1);
    return true;
  }
  return false;
}
