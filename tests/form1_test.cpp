// SPDX-License-Identifier: MIT
// The real window, offscreen: its start-up state, layout, keyboard and screen-reader names, and Refresh,
// output switching and PWM updates against a simulated module.
#include "window/accessibility.h"
#include "window/form1.h"
#include "window/frame.h"

#include "link/decode.h"
#include "link/exchange.h"
#include "link/scan.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/test_server.h"
#include "tests/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

namespace kalvoro::test {
namespace {

TEST_F(WindowTest, StartsEmptyWithTheDefaultSettings) {
  EXPECT_EQ(window.windowTitle(), "Kalvoro HTTP");
  EXPECT_EQ(window.size(), QSize(664, 526));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(shownControls(window), initialControls());
  EXPECT_EQ(status(), "");
  EXPECT_EQ(control<QLineEdit>("ipTextBox")->text(), "127.0.0.1");
  EXPECT_EQ(control<QLineEdit>("portTextBox")->text(), "7171");
  EXPECT_EQ(control<QLineEdit>("passwordTextBox")->text(), "admin");
  EXPECT_EQ(control<QLineEdit>("passwordTextBox")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(control<QLabel>("pwmName1")->text(), "PWM1");
  EXPECT_EQ(control<QLabel>("pwmName2")->text(), "PWM2");
  EXPECT_TRUE(window.userClick());
}

TEST_F(WindowTest, LayoutKeepsEveryControlInsideItsFrameAndEveryCaptionUnclipped) {
  for (const char* frame : {"digitalInFrame", "Frame1", "pwmFrame", "Frame3", "Frame2"})
    ASSERT_NE(control<QGroupBox>(frame), nullptr);
  ASSERT_NE(control<QLabel>("Picture2"), nullptr);
  EXPECT_FALSE(control<QLabel>("Picture2")->pixmap().isNull());
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    const QWidget* parent = widget->parentWidget();
    if (qobject_cast<const QGroupBox*>(parent) || parent == &window) {
      EXPECT_TRUE(parent->rect().contains(widget->geometry())) << widget->objectName().toStdString();
    }
  }
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty())
      continue;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The '&' that marks a buddy's access key is not painted.
    const int painted = label->fontMetrics().size(label->buddy() ? Qt::TextShowMnemonic : 0, label->text()).width();
    EXPECT_LE(painted, label->width()) << label->text().toStdString();
  }
}

// The logo's lettering, dark for a light window, would be lost on a dark one; a change of the theme
// changes the window's palette, and the logo follows it.
TEST_F(WindowTest, TheLogoFollowsTheThemesPalette) {
  auto* logo = control<QLabel>("Picture2");
  const auto variant = [logo](const char* file) {
    return logo->pixmap().toImage() == QIcon(file).pixmap(logo->pixmap().size()).toImage();
  };
  const QPalette light = QApplication::palette();
  ASSERT_GT(light.color(QPalette::Window).lightness(), light.color(QPalette::WindowText).lightness());
  EXPECT_TRUE(variant(":/kalvoro/logo.png"));
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::WindowText, Qt::white);
  window.setPalette(dark);
  EXPECT_TRUE(variant(":/kalvoro/logo-dark.png"));
  window.setPalette(light);
  EXPECT_TRUE(variant(":/kalvoro/logo.png"));
}

// Blending through a picture may round a channel differently by a step or two, which no eye sees.
int largestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size())
    return 255;
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      largest = std::max(
          {largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
    }
  return largest;
}

TEST_F(WindowTest, FrameLooksLikeTheGroupBoxItStandsFor) {
  // Both drawn empty, beside the window's own frame, so that only the drawing differs.
  for (QGroupBox* frame : window.findChildren<QGroupBox*>()) {
    SCOPED_TRACE(frame->objectName().toStdString());
    QGroupBox plain(frame->title(), frame->parentWidget());
    Frame copy(frame->title(), frame->parentWidget());
    for (QGroupBox* box : {&plain, static_cast<QGroupBox*>(&copy)}) {
      box->setFont(frame->font());
      box->setGeometry(frame->geometry());
    }
    EXPECT_LE(largestDifference(copy.grab().toImage(), plain.grab().toImage()), 2) << "in any colour channel, of 255";
  }
}

// Two pictures that should be the same; where they are not, both and a picture of where they differ (white)
// go into the build's test-pictures folder as PNG files, which the failure names with the first pixel that
// differs.
void expectSamePicture(const QImage& shown, const QImage& expected, const std::string& name) {
  const QImage a = shown.convertToFormat(QImage::Format_RGB32);
  const QImage b = expected.convertToFormat(QImage::Format_RGB32);
  if (a == b)
    return;
  QImage difference(a.size().expandedTo(b.size()), QImage::Format_RGB32);
  difference.fill(Qt::black);
  std::optional<QPoint> first;
  for (int y = 0; y < difference.height(); ++y)
    for (int x = 0; x < difference.width(); ++x)
      if (!a.valid(x, y) || !b.valid(x, y) || a.pixel(x, y) != b.pixel(x, y)) {
        difference.setPixel(x, y, qRgb(255, 255, 255));
        first = first.value_or(QPoint(x, y));
      }
  auto colourAt = [&first](const QImage& image) {
    return image.valid(*first) ? image.pixelColor(*first).name().toStdString() : std::string("nothing");
  };
  const QDir folder(KALVORO_TEST_PICTURES);
  folder.mkpath(".");
  std::string files;
  for (const auto& [picture, kind] : {std::pair{&a, "shown"}, {&b, "expected"}, {&difference, "difference"}}) {
    const QString file = folder.filePath(QString::fromStdString(name + "-" + kind + ".png"));
    picture->save(file);
    files += "\n  " + file.toStdString();
  }
  ADD_FAILURE() << name << ": the pictures (" << a.width() << "x" << a.height() << " shown, " << b.width() << "x"
                << b.height() << " expected) first differ at (" << first->x() << ", " << first->y() << "), "
                << colourAt(a) << " shown where " << colourAt(b) << " was expected:" << files;
}

// Module texts and output boxes paint the frame beneath them themselves, so that a change repaints
// them alone. What they paint once a text is gone, or a box unticked, must then be what the frame
// paints where nothing stands. Each is rendered as the window would repaint it, not taken from the
// screen, which shows it only once the events that repaint it have all been handled.
TEST_F(WindowTest, AChangeLeavesNothingOfWhatWasShownBefore) {
  // In the colours of an active window, which are those a window never shown is drawn in.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* label = control<QLabel>("aiName3");
  auto* box = control<QCheckBox>("doValue12");
  const QRect labelArea(label->mapTo(&window, QPoint(0, 0)), label->size());
  const QRect boxArea(box->mapTo(&window, QPoint(0, 0)), box->size());
  label->setText("WWWWWWWWWW");
  box->setChecked(true);
  label->clear();
  box->setChecked(false);

  Form1 bare;
  bare.findChild<QWidget*>("aiName3")->hide();
  expectSamePicture(window.grab(labelArea).toImage(), bare.grab(labelArea).toImage(), "cleared-text");
  // The box itself stays; unticked, it is what an untouched box shows.
  expectSamePicture(window.grab(boxArea).toImage(), bare.grab(boxArea).toImage(), "unticked-box");
}

TEST_F(WindowTest, TabWalksTheWindowAsItReads) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::vector<std::string> expected = {"ipTextBox", "portTextBox", "passwordTextBox", "refreshButton"};
  for (int n = 1; n <= 16; ++n)
    expected.push_back("doValue" + std::to_string(n));
  expected.insert(expected.end(), {"pwmValue1", "pwmValue2", "updateButton", "ipTextBox"});

  control("ipTextBox")->setFocus();
  std::vector<std::string> walked;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    walked.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(WindowTest, ScreenReadersTellEveryControlApart) {
  auto accessibleText = [](QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text).toStdString() : std::string();
  };
  // Before any Refresh: a label is named by its text, a box by its channel.
  const std::pair<const char*, const char*> names[] = {
      {"ipTextBox", "IP"},
      {"portTextBox", "Port"},
      {"passwordTextBox", "Password"},
      {"refreshButton", "Refresh"},
      {"diCount3", ""},
      {"aiMeasure8", ""},
      {"doName12", ""},
      {"doValue5", "Output 5"},
      {"pwmName2", "PWM2"},
      {"pwmValue1", "PWM1"},
      {"updateButton", "Update"},
      {"statusLabel", ""},
  };
  for (const auto& [control, name] : names)
    EXPECT_EQ(accessibleText(this->control(control), QAccessible::Name), name) << control;

  // What each one is tells them apart.
  std::set<std::string> distinct;
  const ControlState channels = initialControls();
  for (const auto& [control, value] : channels)
    distinct.insert(accessibleText(this->control(QString::fromStdU16String(control).toLatin1().constData()),
                                   QAccessible::Description));
  EXPECT_EQ(distinct.size(), channels.size());
  EXPECT_FALSE(distinct.contains(""));
}

TEST_F(SimulatorWindowTest, RefreshFillsAllRows) {
  ASSERT_NE(port, 0);
  refresh();
  EXPECT_EQ(status(), "Success");

  // The simulator answers deterministically, so a twin module gives the same first document.
  const Scanned expected = scan(fromUtf8(sim::Module().document()));
  ASSERT_EQ(expected.failure, std::nullopt);
  EXPECT_EQ(shownControls(window), controlsShowing(expected.state, initialControls()));
  EXPECT_TRUE(window.userClick());
  EXPECT_EQ(simulator.requests(), 1);
}

TEST_F(WindowTest, RefreshThatFailsChangesNothingButTheStatus) {
  TestServer server;
  setPort(server.port());
  refresh();
  ASSERT_EQ(status(), "Success");
  ASSERT_EQ(shownControls(window), documentControls());

  setPort(closedPort());
  refresh();
  EXPECT_EQ(status(), "Error");
  EXPECT_EQ(shownControls(window), documentControls());
  EXPECT_TRUE(window.userClick());
}

TEST_F(WindowTest, RefreshReplacesTypedPwmValues) {
  TestServer server;
  setPort(server.port());
  QTest::keyClicks(control<QLineEdit>("pwmValue1"), "999");
  QTest::keyClicks(control<QLineEdit>("pwmValue2"), "5");
  refresh();
  EXPECT_EQ(control<QLineEdit>("pwmValue1")->text(), "100");
  EXPECT_EQ(control<QLineEdit>("pwmValue2")->text(), "200");
}

TEST_F(WindowTest, ModuleTextIsShownAsPlainText) {
  std::string document = statusDocument();
  document.replace(document.find("DigitalInput 2"), 14, "&lt;b&gt;bold &amp;amp;");
  TestServer server([&document](const httplib::Request&, httplib::Response& response) {
    response.set_content(document, "text/xml");
  });
  setPort(server.port());
  refresh();
  EXPECT_EQ(control<QLabel>("diName2")->text(), "<b>bold &amp;");
}

TEST_F(WindowTest, AFieldLongerThanAnyRealTextShowsItsStartAndTheCut) {
  const QString ellipsis(QChar(u'\u2026'));
  const std::string astral = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
  struct Case {
    const char* name;
    std::string value;
    QString shown;
    const char* status;
  };
  const Case cases[] = {
      {"256 characters, shown as sent", std::string(256, 'x'), QString(256, u'x'), "Success"},
      {"257 characters, cut", std::string(257, 'x'), QString(255, u'x') + ellipsis, "Success"},
      {"cut before a character it would split", std::string(254, 'x') + astral + "yy", QString(254, u'x') + ellipsis,
       "Success"},
      {"20,000 characters", std::string(20000, 'x'), QString(255, u'x') + ellipsis, "Success"},
      // The positions after it pass the scan's 16-bit limit: what came before stays, cut.
      {"an answer of a mebibyte", std::string(kMaxBodyBytes - 4096, 'x'), QString(255, u'x') + ellipsis, "Error"},
  };
  struct Field {
    const char* control;
    const char* channel;
    const char* tag;
  };
  const Field fields[] = {{"diName1", "<DigitalInput1>", "<Name>"}, {"pwmValue1", "<PWM1>", "<Value>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Field& field : fields) {
      SCOPED_TRACE(field.control);
      std::string document = statusDocument();
      const std::size_t at = document.find(field.tag, document.find(field.channel)) + std::strlen(field.tag);
      document.replace(at, document.find("</", at) - at, c.value);
      TestServer server([&document](const httplib::Request&, httplib::Response& response) {
        response.set_content(document, "text/xml");
      });
      setPort(server.port());
      refresh();
      EXPECT_EQ(control(field.control)->property("text").toString(), c.shown);
      EXPECT_EQ(status(), c.status);
    }
  }
}

// A one-line label shows a line break or a tab as a space and any other control character as U+FFFD, and
// screen readers get what it paints: a NUL would end the text they are told.
TEST_F(WindowTest, AModuleTextIsShownAndToldOnOneLine) {
  struct Case {
    const char* name;
    std::string sent;
    QString shown;
  };
  const Case cases[] = {
      {"CR LF", "12\r\n5", "12 5"},
      {"a CR", "12\r5", "12 5"},
      {"an LF", "12\n5", "12 5"},
      {"a tab", "12\t5", "12 5"},
      {"a NUL",
       std::string("12\0"
                   "5",
                   4),
       QString::fromUtf16(u"12\uFFFD5")},
      {"an escape", "12\x1B[2J", QString::fromUtf16(u"12\uFFFD[2J")},
      {"a vertical tab", "12\v5", QString::fromUtf16(u"12\uFFFD5")},
      {"a DEL", "12\x7F", QString::fromUtf16(u"12\uFFFD")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = statusDocument();
    document.replace(document.find("1.5"), 3, c.sent);
    TestServer server([&document](const httplib::Request&, httplib::Response& response) {
      response.set_content(document, "text/xml; charset=utf-8");
    });
    setPort(server.port());
    refresh();
    auto* label = control<QLabel>("aiValue1");
    EXPECT_EQ(label->text(), c.shown);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), c.shown);
  }
}

// The characters that steer the direction of text are not painted: the eye reads a value in the order
// a screen reader speaks it, and the screen reader gets it as sent.
TEST_F(WindowTest, AModuleTextIsPaintedInTheOrderItIsHeard) {
  struct Case {
    const char* name;
    QString sent;
    QString seen;
  };
  const Case cases[] = {
      {"an override", QString::fromUtf16(u"\u202E4.46"), "4.46"},
      {"a right-to-left mark", QString::fromUtf16(u"\u200F-3"), "-3"},
      {"an embedding", QString::fromUtf16(u"\u202BOn\u202C 12"), "On 12"},
      {"an isolate left open", QString::fromUtf16(u"\u2067Pump 1"), "Pump 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = statusDocument();
    document.replace(document.find("1.5"), 3, c.sent.toStdString());
    TestServer server([&document](const httplib::Request&, httplib::Response& response) {
      response.set_content(document, "text/xml; charset=utf-8");
    });
    setPort(server.port());
    refresh();
    auto* label = control<QLabel>("aiValue1");
    ASSERT_EQ(label->text(), c.sent);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), c.sent);
    const QImage painted = label->grab().toImage();
    label->setText(c.seen);
    EXPECT_EQ(painted, label->grab().toImage());
  }
}

// The operator's commands against the simulator, which keeps what it is told.
class CommandTest : public SimulatorWindowTest {
protected:
  explicit CommandTest(sim::SimulatorOptions options = {.lockedOutput = 5}) : SimulatorWindowTest(std::move(options)) {}

  QCheckBox* box(int n) { return control<QCheckBox>(("doValue" + std::to_string(n)).c_str()); }
  /// Clicks a box, and lets the window carry out what that and anything given before asked for.
  void click(int n) {
    clickAtOnce(n);
    settle();
  }
  /// Clicks a box, as an operator does who does not wait for the answers.
  void clickAtOnce(int n) { QTest::mouseClick(box(n), Qt::LeftButton, {}, box(n)->rect().center()); }
  std::vector<int> boxes() {
    std::vector<int> states;
    for (int n = 1; n <= 16; ++n)
      states.push_back(box(n)->isChecked());
    return states;
  }
};

TEST_F(CommandTest, TickingABoxSwitchesThatOutputAndTheScanSendsNothing) {
  // Switch two outputs on behind the window's back; the Refresh's scan then ticks their boxes.
  for (const char* command : {"Output3=1", "Output12=1"})
    ASSERT_TRUE(fetch("http://127.0.0.1:" + std::to_string(port) + "/current_state.xml?pw=admin&" + command));
  refresh();
  ASSERT_EQ(status(), "Success");
  ASSERT_EQ(sent().size(), 3u);
  std::vector<int> expected(16, 0);
  expected[2] = expected[11] = 1;
  EXPECT_EQ(boxes(), expected);

  click(9);
  EXPECT_EQ(status(), "Success");
  ASSERT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent().back(), "/current_state.xml?pw=***&Output9=1");
  expected[8] = 1;
  EXPECT_EQ(boxes(), expected);

  click(3);
  ASSERT_EQ(sent().size(), 5u);
  EXPECT_EQ(sent().back(), "/current_state.xml?pw=***&Output3=0");
  expected[2] = 0;
  EXPECT_EQ(boxes(), expected);
  EXPECT_TRUE(window.userClick());
}

TEST_F(CommandTest, SpaceTogglesTheFocusedBox) {
  box(7)->setFocus();
  QTest::keyClick(box(7), Qt::Key_Space);
  settle();
  EXPECT_EQ(status(), "Success");
  EXPECT_EQ(sent(), std::vector<std::string>{"/current_state.xml?pw=***&Output7=1"});
  EXPECT_TRUE(box(7)->isChecked());
}

// Keys press what a click presses: Return and keypad Enter on a button, or in the boxes it sends, access
// keys and F5. On an output box only Space switches.
TEST_F(CommandTest, KeysPressTheButtonsAClickPresses) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    const char* name;
    const char* focus;
    QKeyCombination key;
    std::vector<std::string> commands;
    const char* focusAfter = nullptr; // the focus stays where it was unless named
  };
  const std::vector<std::string> refresh{""};
  const std::vector<std::string> update{"PWM1=700&PWM2=12"};
  const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
  const Case cases[] = {
      {"Return on Refresh", "refreshButton", Qt::Key_Return, refresh},
      {"keypad Enter on Refresh", "refreshButton", keypad | Qt::Key_Enter, refresh},
      {"Return in the address box", "ipTextBox", Qt::Key_Return, refresh},
      {"keypad Enter in the port box", "portTextBox", keypad | Qt::Key_Enter, refresh},
      {"Return in the password box", "passwordTextBox", Qt::Key_Return, refresh},
      {"Return on Update", "updateButton", Qt::Key_Return, update},
      {"keypad Enter on Update", "updateButton", keypad | Qt::Key_Enter, update},
      {"Return in a PWM box", "pwmValue1", Qt::Key_Return, update},
      {"keypad Enter in a PWM box", "pwmValue2", keypad | Qt::Key_Enter, update},
      {"Return on an output box", "doValue3", Qt::Key_Return, {}},
      {"keypad Enter on an output box", "doValue3", keypad | Qt::Key_Enter, {}},
      {"F5 on an output box", "doValue3", Qt::Key_F5, refresh},
      {"F5 in a PWM box", "pwmValue1", Qt::Key_F5, refresh},
      {"Alt+R in a PWM box", "pwmValue1", Qt::AltModifier | Qt::Key_R, refresh},
      {"Alt+U in the address box", "ipTextBox", Qt::AltModifier | Qt::Key_U, update},
      {"Alt+I on Update", "updateButton", Qt::AltModifier | Qt::Key_I, {}, "ipTextBox"},
      {"Alt+P on an output box", "doValue3", Qt::AltModifier | Qt::Key_P, {}, "portTextBox"},
      {"Alt+W on Refresh", "refreshButton", Qt::AltModifier | Qt::Key_W, {}, "passwordTextBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control<QLineEdit>("pwmValue1")->setText("700");
    control<QLineEdit>("pwmValue2")->setText("12");
    control(c.focus)->setFocus();
    const std::vector<int> before = boxes();
    const std::size_t sentBefore = sent().size();
    QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
    settle();

    std::vector<std::string> expected;
    for (const std::string& command : c.commands)
      expected.push_back("/current_state.xml?pw=***&" + command);
    const auto after = sent();
    EXPECT_EQ(std::vector<std::string>(after.begin() + sentBefore, after.end()), expected);
    EXPECT_EQ(boxes(), before);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focusAfter ? c.focusAfter : c.focus);
  }
}

TEST_F(CommandTest, TheModulesStateWinsOverTheClick) {
  click(5); // output 5 is locked off
  EXPECT_EQ(status(), "Success");
  EXPECT_EQ(sent(), std::vector<std::string>{"/current_state.xml?pw=***&Output5=1"});
  EXPECT_FALSE(box(5)->isChecked());
}

// A switch that reached no module, or got no status document back, shows what the module last reported,
// not a state that no module has confirmed.
TEST_F(CommandTest, ASwitchWithoutTheModulesAnswerGoesBack) {
  TestServer noDocument([](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html>busy</html>", "text/html");
  });
  struct Case {
    const char* name;
    bool reportedOn;
    int modulePort;
    Failure failure;
  };
  const Failure unreachable{.kind = FailureKind::Refused};
  const Failure noStatusDocument{.kind = FailureKind::ChannelMissing, .channel = u"DigitalInput1"};
  const Case cases[] = {
      {"never reported, unreachable", false, closedPort(), unreachable},
      {"reported on, unreachable", true, closedPort(), unreachable},
      {"reported off, no status document", false, noDocument.port(), noStatusDocument},
      {"reported on, no status document", true, noDocument.port(), noStatusDocument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPort(port);
    if (simulator.output(6) != c.reportedOn)
      click(6);
    refresh();
    ASSERT_EQ(box(6)->isChecked(), c.reportedOn);
    setPort(c.modulePort);
    click(6);
    EXPECT_EQ(status(), "Error");
    EXPECT_EQ(reason(), reasonOf(c.failure));
    EXPECT_EQ(box(6)->isChecked(), c.reportedOn);
    EXPECT_TRUE(window.userClick());
  }
}

// The operator clicks on while a command waits: each later command is composed at its click, from what the
// operator saw then, and an earlier command's answer does not undo it.
TEST_F(CommandTest, ACommandGivenWhileAnotherWaitsSendsWhatTheOperatorSaw) {
  auto* pwm1 = control<QLineEdit>("pwmValue1");
  struct Case {
    const char* name;
    // An output that another client switches on first, or 0.
    int switchedElsewhere;
    std::function<void()> give;
    std::vector<std::string> commands;
    std::function<void()> check;
  };
  const Case cases[] = {
      // The Refresh's answer would tick the box before the click's turn.
      {"tick a box during a Refresh whose answer ticks it",
       3,
       [this] {
         press("refreshButton");
         clickAtOnce(3);
       },
       {"", "Output3=1"},
       [this] { EXPECT_TRUE(box(3)->isChecked()); }},
      {"the same with Space",
       7,
       [this] {
         QTest::keyClick(control<QPushButton>("refreshButton"), Qt::Key_Space);
         QTest::keyClick(box(7), Qt::Key_Space);
       },
       {"", "Output7=1"},
       [this] { EXPECT_TRUE(box(7)->isChecked()); }},
      // Output 5 refuses to switch on: the Refresh's answer must not turn the second click into a second tick.
      {"a locked output ticked and unticked during a Refresh",
       0,
       [this] {
         press("refreshButton");
         clickAtOnce(5);
         clickAtOnce(5);
       },
       {"", "Output5=1", "Output5=0"},
       [this] { EXPECT_FALSE(box(5)->isChecked()); }},
      {"an output ticked during a switch of another",
       0,
       [this] {
         clickAtOnce(9);
         clickAtOnce(10);
       },
       {"Output9=1", "Output10=1"},
       [this] { EXPECT_TRUE(box(9)->isChecked() && box(10)->isChecked()); }},
      // The value typed, not the one the Refresh's answer writes into the box before the Update's turn.
      {"Update during a Refresh",
       0,
       [this, pwm1] {
         pwm1->selectAll();
         QTest::keyClicks(pwm1, "300");
         press("refreshButton");
         press("updateButton");
       },
       {"", "PWM1=300&PWM2=0"},
       [pwm1] { EXPECT_EQ(pwm1->text(), "300"); }},
      {"a PWM value typed while a Refresh waits",
       0,
       [this, pwm1] {
         press("refreshButton");
         pwm1->selectAll();
         QTest::keyClicks(pwm1, "7");
       },
       {""},
       [pwm1] { EXPECT_EQ(pwm1->text(), "7"); }},
      {"the settings typed after a click do not change its command",
       0,
       [this] {
         press("refreshButton");
         setPort(closedPort());
       },
       {""},
       [this] { EXPECT_EQ(status(), "Success"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPort(port);
    refresh();
    if (c.switchedElsewhere) {
      ASSERT_TRUE(fetch("http://127.0.0.1:" + std::to_string(port) + "/current_state.xml?pw=admin&Output" +
                        std::to_string(c.switchedElsewhere) + "=1"));
    }
    const std::size_t before = sent().size();
    c.give();
    settle();
    const auto after = sent();
    std::vector<std::string> expected;
    for (const std::string& command : c.commands)
      expected.push_back("/current_state.xml?pw=***&" + command);
    EXPECT_EQ(std::vector<std::string>(after.begin() + before, after.end()), expected);
    c.check();
    EXPECT_TRUE(window.userClick());
  }
}

// A toggle that waits in the event queue, as the operator's second click on a busy window does.
enum class Toggle { Click, SpaceKey };
void postToggle(QWidget* box, Toggle toggle) {
  const QPointF centre = box->rect().center();
  if (toggle == Toggle::Click) {
    QCoreApplication::postEvent(box, new QMouseEvent(QEvent::MouseButtonPress, centre, box->mapToGlobal(centre),
                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(box, new QMouseEvent(QEvent::MouseButtonRelease, centre, box->mapToGlobal(centre),
                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  } else {
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
  }
}

// The operator's clicks and keys while a command runs wait their turn: each is carried out after the command
// before it, in the order given, and sends the state it gave its box.
TEST_F(CommandTest, CommandsGivenWhileOneRunsAreCarriedOutAfterItInOrder) {
  // A box's number, or 0 for Refresh.
  struct Given {
    int control;
    Toggle toggle = Toggle::Click;
  };
  struct Case {
    const char* name;
    std::vector<int> onBefore;
    // The first is the command the window runs, by a click; the others arrive while it runs, before its
    // exchange.
    std::vector<Given> given;
    std::vector<std::string> commands;
    std::vector<int> onAfter;
  };
  const Case cases[] = {
      {"tick, then untick with the mouse", {}, {{9}, {9}}, {"Output9=1", "Output9=0"}, {}},
      {"untick, then tick with the mouse", {10}, {{10}, {10}}, {"Output10=0", "Output10=1"}, {10}},
      {"tick, then untick with Space", {}, {{11}, {11, Toggle::SpaceKey}}, {"Output11=1", "Output11=0"}, {}},
      {"untick, then tick with Space", {12}, {{12}, {12, Toggle::SpaceKey}}, {"Output12=0", "Output12=1"}, {12}},
      {"tick 1, 2 and 3", {}, {{1}, {2}, {3}}, {"Output1=1", "Output2=1", "Output3=1"}, {1, 2, 3}},
      {"untick 1, 2 and 3", {1, 2, 3}, {{1}, {2}, {3}}, {"Output1=0", "Output2=0", "Output3=0"}, {}},
      {"during a Refresh, tick 1 and then 2", {}, {{0}, {1}, {2}}, {"", "Output1=1", "Output2=1"}, {1, 2}},
      {"during a Refresh, tick 1 and untick it", {}, {{0}, {1}, {1}}, {"", "Output1=1", "Output1=0"}, {}},
      {"during a Refresh, tick 1 and Refresh", {}, {{0}, {1}, {0}}, {"", "Output1=1", ""}, {1}},
      {"tick 1 and Refresh", {}, {{1}, {0}}, {"Output1=1", ""}, {1}},
  };
  const auto target = [this](int given) {
    return given == 0 ? static_cast<QWidget*>(control<QPushButton>("refreshButton")) : box(given);
  };
  const auto outputsOn = [this] {
    std::vector<int> on;
    for (int n = 1; n <= 16; ++n)
      if (simulator.output(n))
        on.push_back(n);
    return on;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= 16; ++n)
      if (simulator.output(n) != (std::find(c.onBefore.begin(), c.onBefore.end(), n) != c.onBefore.end()))
        click(n);
    ASSERT_EQ(outputsOn(), c.onBefore);
    const std::size_t before = sent().size();
    // Delivered by the first command's event pump, before its exchange starts.
    for (auto later = c.given.begin() + 1; later != c.given.end(); ++later)
      postToggle(target(later->control), later->toggle);
    QWidget* first = target(c.given.front().control);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    settle();

    std::vector<std::string> expected;
    for (const std::string& command : c.commands)
      expected.push_back("/current_state.xml?pw=***&" + command);
    const auto after = sent();
    EXPECT_EQ(std::vector<std::string>(after.begin() + before, after.end()), expected);
    EXPECT_EQ(outputsOn(), c.onAfter);
    std::vector<int> reported;
    for (int n = 1; n <= 16; ++n)
      reported.push_back(simulator.output(n));
    EXPECT_EQ(boxes(), reported);
    EXPECT_EQ(status(), "Success");
    EXPECT_TRUE(window.userClick());
  }
}

// A module that answers each request only once the test lets it: the window waits as long as that takes.
class HeldModuleTest : public WindowTest {
protected:
  HeldModuleTest() { setPort(module.port()); }
  ~HeldModuleTest() override { answers.letGo(); }

  /// Takes events until the module has been asked `count` times.
  void waitForRequests(std::size_t count) {
    while (module.received().size() < count)
      QTest::qWait(5);
  }

  HeldAnswers answers;
  TestServer module{answers.handler()};
};

TEST_F(HeldModuleTest, EveryCommandShowsItsProgressAtOnceAndTheWindowTakesEventsWhileItWaits) {
  struct Case {
    const char* name;
    const char* button;
    std::function<void()> prepare;
    QString progress;
    std::string command;
  };
  const Case cases[] = {
      {"Refresh", "refreshButton", [] {}, "Connecting...", ""},
      {"PWM update", "updateButton",
       [this] {
         control<QLineEdit>("pwmValue1")->setText("100");
         control<QLineEdit>("pwmValue2")->setText("200");
       },
       "Updating...", "PWM1=100&PWM2=200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    answers.hold();
    const std::size_t before = module.received().size();
    press(c.button);
    EXPECT_EQ(status(), c.progress);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    waitForRequests(before + 1);
    // The module holds its answer; the window still paints and takes what comes.
    bool taken = false;
    QTimer::singleShot(0, &window, [&taken] { taken = true; });
    window.update();
    QTRY_VERIFY(taken);
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(status(), c.progress);
    EXPECT_EQ(module.received().back().target, "/current_state.xml?pw=admin&" + c.command);
    answers.letGo();
    settle();
    EXPECT_EQ(status(), "Success");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(HeldModuleTest, ClosingTheWindowAbandonsTheExchangeAndSendsNothingThatWaits) {
  press("refreshButton");
  waitForRequests(1);
  QTest::mouseClick(control<QCheckBox>("doValue1"), Qt::LeftButton, {},
                    control<QCheckBox>("doValue1")->rect().center());
  press("refreshButton");
  ASSERT_TRUE(window.busy());
  window.close();
  EXPECT_FALSE(window.busy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  answers.letGo();
  // Whatever might still arrive or be sent has had its chance.
  QTest::qWait(300);
  EXPECT_EQ(module.received().size(), 1u);
}

TEST_F(CommandTest, PwmValuesAreCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* first;
    const char* second;
    const char* status;
    const char* command = ""; // what an accepted update sends
  };
  // What the link refuses and how it writes what it accepts is the link's test; here that the window hands
  // it both values and both names, and sends or shows what it returns.
  const Case cases[] = {
      {"1024", "5", "\u2068PWM1\u2069 Value Should be Between 0 and 1023"},
      {"5", "-1", "\u2068PWM2\u2069 Value Should be Between 0 and 1023"},
      // Accepted last: its answer renames the channels that the refusals above name.
      {"00200", "010", "Success", "PWM1=200&PWM2=10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.first + "', '" + c.second + "'");
    control<QLineEdit>("pwmValue1")->setText(c.first);
    control<QLineEdit>("pwmValue2")->setText(c.second);
    const std::size_t before = sent().size();
    update();
    EXPECT_EQ(status(), c.status);
    const bool accepted = std::string(c.status) == "Success";
    ASSERT_EQ(sent().size(), before + (accepted ? 1 : 0));
    if (accepted) {
      EXPECT_EQ(sent().back(), std::string("/current_state.xml?pw=***&") + c.command);
    }
  }
}

TEST_F(CommandTest, PwmUpdateSendsBothValuesAndShowsTheModulesAnswer) {
  refresh();
  ASSERT_EQ(control<QLineEdit>("pwmValue1")->text(), "512");
  ASSERT_EQ(control<QLineEdit>("pwmValue2")->text(), "0");
  auto* first = control<QLineEdit>("pwmValue1");
  first->selectAll();
  QTest::keyClicks(first, "700");
  update();
  EXPECT_EQ(status(), "Success");
  EXPECT_EQ(sent().back(), "/current_state.xml?pw=***&PWM1=700&PWM2=0");
  EXPECT_EQ(simulator.requests(), 2);
  EXPECT_EQ(first->text(), "700");
  EXPECT_EQ(control<QLineEdit>("pwmValue2")->text(), "0");
}

// The status line is one line, and what a refusal says of the value stays in view whatever the name.
TEST_F(WindowTest, APwmRefusalCannotBeForgedOrPushedOutOfViewByTheName) {
  const QString range = " Value Should be Between 0 and 1023";
  // The name stands isolated, so that its own direction does not reorder the message.
  const auto named = [&range](const QString& name) { return QChar(u'\u2068') + name + QChar(u'\u2069') + range; };
  struct Case {
    const char* name;
    std::string sent;
    QString label;
    QString status;
  };
  const Case cases[] = {
      {"line breaks", "Success\n\n", "Success  ", named("Success  ")},
      {"line separators", "Success\u2028\u2029", "Success  ", named("Success  ")},
      {"a tab and a carriage return", "Dim\tmer\r", "Dim mer ", named("Dim mer ")},
      {"a CR LF", "Dim\r\nmer", "Dim mer", named("Dim mer")},
      {"a NUL", std::string("Success\0", 8), QString::fromUtf16(u"Success\uFFFD"),
       named(QString::fromUtf16(u"Success\uFFFD"))},
      {"an override", "\u202EDimmer", QString::fromUtf16(u"\u202EDimmer"), named("Dimmer")},
      {"a right-to-left name", "\u0645\u0631\u0648\u062D\u0629", QString::fromUtf16(u"\u0645\u0631\u0648\u062D\u0629"),
       named(QString::fromUtf16(u"\u0645\u0631\u0648\u062D\u0629"))},
      {"a long name", std::string(300, 'W'), QString(255, u'W') + QChar(u'\u2026'),
       named(QString(255, u'W') + QChar(u'\u2026'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = statusDocument();
    document.replace(document.find("PWM 1"), 5, c.sent);
    TestServer server([&document](const httplib::Request&, httplib::Response& response) {
      response.set_content(document, "text/xml; charset=utf-8");
    });
    setPort(server.port());
    refresh();
    ASSERT_EQ(status(), "Success");
    // The name's own label shows it on one line, within the bound of every field.
    EXPECT_EQ(control<QLabel>("pwmName1")->text(), c.label);
    control<QLineEdit>("pwmValue1")->setText("2000");
    update();
    EXPECT_EQ(status(), c.status);
    const QString shown = dynamic_cast<accessibility::StatusLine*>(control<QLabel>("statusLabel"))->shown();
    EXPECT_TRUE(shown.endsWith(range)) << shown.toStdString();
  }
}

TEST_F(CommandTest, PwmRefusalNamesTheChannelAsTheModuleCallsIt) {
  refresh();
  ASSERT_EQ(control<QLabel>("pwmName1")->text(), "Dimmer");
  control<QLineEdit>("pwmValue1")->setText("1024");
  update();
  EXPECT_EQ(status(), "\u2068Dimmer\u2069 Value Should be Between 0 and 1023");
  EXPECT_EQ(simulator.requests(), 1);
}

} // namespace
} // namespace kalvoro::test
