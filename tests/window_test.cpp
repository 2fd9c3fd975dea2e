// SPDX-License-Identifier: MIT
// The real window, offscreen: its start-up state, its layout, and Refresh against a simulated module.
#include "window/form1.h"

#include "link/decode.h"
#include "link/scan.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/recording_window.h"
#include "tests/test_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kalvoro::test {
namespace {

ControlState shownControls(const Form1 &window) {
  ControlState state;
  for (const auto &[name, property] : scannedControls()) {
    QWidget *widget = window.findChild<QWidget *>(QString::fromStdU16String(name));
    if (auto *label = qobject_cast<QLabel *>(widget))
      state[name] = label->text().toStdU16String();
    else if (auto *box = qobject_cast<QLineEdit *>(widget))
      state[name] = box->text().toStdU16String();
    else if (auto *check = qobject_cast<QCheckBox *>(widget))
      state[name] = check->isChecked() ? 1 : 0;
  }
  return state;
}

class WindowTest : public testing::Test {
protected:
  Form1 window;

  WindowTest() {
    window.setTimeouts({std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)});
    window.show();
  }

  template <typename Widget = QWidget> Widget *control(const char *name) {
    auto *widget = window.findChild<Widget *>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QString status() { return control<QLabel>("statusLabel")->text(); }
  void setPort(int port) { control<QLineEdit>("portTextBox")->setText(QString::number(port)); }
  void refresh() { QTest::mouseClick(control<QPushButton>("refreshButton"), Qt::LeftButton); }
};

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
  for (const char *frame : {"digitalInFrame", "Frame1", "pwmFrame", "Frame3", "Frame2"})
    ASSERT_NE(control<QGroupBox>(frame), nullptr);
  ASSERT_NE(control<QLabel>("Picture2"), nullptr);
  EXPECT_FALSE(control<QLabel>("Picture2")->pixmap().isNull());
  for (const QWidget *widget : window.findChildren<QWidget *>()) {
    const QWidget *parent = widget->parentWidget();
    if (qobject_cast<const QGroupBox *>(parent) || parent == &window) {
      EXPECT_TRUE(parent->rect().contains(widget->geometry())) << widget->objectName().toStdString();
    }
  }
  for (const QLabel *label : window.findChildren<QLabel *>()) {
    if (label->text().isEmpty())
      continue;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
  }
}

TEST_F(WindowTest, RefreshAgainstTheSimulatorFillsAllRows) {
  sim::Simulator simulator;
  const auto port = simulator.start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  setPort(*port);
  refresh();
  EXPECT_EQ(status(), "Success");

  // The simulator answers deterministically, so a twin module gives the same first document.
  RecordingWindow expected;
  sim::Module twin;
  updateValues(expected, fromUtf8(twin.document()));
  ASSERT_TRUE(expected.statuses.empty());
  EXPECT_EQ(shownControls(window), expected.controls);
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
  document.replace(document.find("DigitalInput 2"), 14, "<b>bold &amp;");
  TestServer server([&document](const httplib::Request &, httplib::Response &response) {
    response.set_content(document, "text/xml");
  });
  setPort(server.port());
  refresh();
  EXPECT_EQ(control<QLabel>("diName2")->text(), "<b>bold &amp;");
}

} // namespace
} // namespace kalvoro::test

namespace {

// Qt's application object is made when tests run, not when CTest only lists them.
class QtEnvironment : public testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "window_tests";
    static char *argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

private:
  std::unique_ptr<QApplication> application_;
};

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new QtEnvironment);
  return RUN_ALL_TESTS();
}
