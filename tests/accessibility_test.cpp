// SPDX-License-Identifier: MIT
// What a screen reader gets of the real window, offscreen, through Qt's accessibility: every module text
// as its label's name, the output and PWM boxes named as the module names their channels, the status
// line and the events that announce its changes, and an output switched through its accessible action.
#define QT_STATICPLUGIN // the recording back-end below is a plugin linked into this program

#include "window/form1.h"

#include "window/accessibility.h"
#include "window/announcement.h"

#include "link/decode.h"
#include "link/scan.h"
#include "sim/module.h"
#include "sim/simulator.h"
#include "tests/documents.h"
#include "tests/test_server.h"
#include "tests/window_fixture.h"

#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QtPlugin>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kalvoro::test {

/// One accessibility event as a back-end gets it: what happened, to which control, its name then, and
/// what the event tells beyond that: the text of a text change, the state of a box whose state changed.
struct HeardEvent {
  QAccessible::Event type;
  std::string control;
  std::string name;
  std::string detail;
  bool operator==(const HeardEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HeardEvent& event) {
  return out << "{0x" << std::hex << event.type << std::dec << ", " << event.control << ", '" << event.name << "', '"
             << event.detail << "'}";
}

std::string detailOf(QAccessibleEvent* event, QAccessibleInterface* accessible) {
  switch (event->type()) {
  case QAccessible::TextInserted:
    return static_cast<QAccessibleTextInsertEvent*>(event)->textInserted().toStdString();
  case QAccessible::TextRemoved:
    return static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved().toStdString();
  case QAccessible::TextUpdated: {
    const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
    return (updated->textRemoved() + "|" + updated->textInserted()).toStdString();
  }
  case QAccessible::StateChanged:
    // As the AT-SPI bridge does, which reads the state when it sends the event.
    return accessible && accessible->state().checked ? "checked" : "not checked";
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  case QAccessible::Announcement:
    return static_cast<QAccessibleAnnouncementEvent*>(event)->message().toStdString();
#endif
  default:
    return {};
  }
}

// Qt hands every accessibility event to its bridges, the back-ends that talk to assistive technology,
// whether or not a screen reader has switched accessibility on; no public call can switch it on
// offscreen, so the tests link a bridge of their own and listen there.
class RecordingBridge : public QAccessibleBridge {
public:
  static inline std::vector<HeardEvent>* heard = nullptr;

  void setRootObject(QAccessibleInterface*) override {}
  void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
    if (!heard || !event->object())
      return;
    // Qt hands events to the window's own update handler only while a screen reader has switched its
    // accessibility on, which nothing does offscreen; the bridge does as Qt would then, and hears what
    // the handler passes on.
    static bool handing = false;
    if (!handing) {
      const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
      QAccessible::installUpdateHandler(handler);
      if (handler) {
        handing = true;
        handler(event);
        handing = false;
        return;
      }
    }
    QAccessibleInterface* accessible = event->accessibleInterface();
    heard->push_back({event->type(), event->object()->objectName().toStdString(),
                      accessible ? accessible->text(QAccessible::Name).toStdString() : std::string(),
                      detailOf(event, accessible)});
  }
};

class RecordingBridgePlugin : public QAccessibleBridgePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE "accessibility_bridge.json")

public:
  // Qt asks once and keeps its bridges to the end without deleting them; this one is kept here as well.
  QAccessibleBridge* create(const QString&) override {
    static auto* const bridge = new RecordingBridge;
    return bridge;
  }
};

namespace {

/// What a screen reader tells of a control: its name, and what it is.
struct Told {
  std::string name;
  std::string description;
  bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
  return out << "{'" << told.name << "', '" << told.description << "'}";
}

Told told(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible)
    return {"(no accessible interface)", ""};
  return {accessible->text(QAccessible::Name).toStdString(), accessible->text(QAccessible::Description).toStdString()};
}

std::string text(const ControlValue& value) {
  const auto* shown = std::get_if<std::u16string>(&value);
  return shown ? QString::fromStdU16String(*shown).toStdString() : std::string();
}

// The window against the simulator, as a screen-reader user drives it.
class AccessibilityTest : public SimulatorWindowTest {
protected:
  /// What the window told assistive technology during the test.
  std::vector<HeardEvent> heard;

  AccessibilityTest() { RecordingBridge::heard = &heard; }

  ~AccessibilityTest() override { RecordingBridge::heard = nullptr; }

  /// The events of one type, or of every type, heard for the controls whose names start with the prefix.
  std::vector<HeardEvent> heardFor(const char* prefix, std::optional<QAccessible::Event> type = {}) const {
    std::vector<HeardEvent> found;
    for (const HeardEvent& event : heard)
      if ((!type || event.type == *type) && event.control.starts_with(prefix))
        found.push_back(event);
    return found;
  }

  Told told(const std::string& name) { return test::told(control(name.c_str())); }

  /// Runs one of the control's accessible actions, as a screen reader does, and lets the window carry out
  /// what it asked for.
  void act(const char* name, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
    ASSERT_NE(accessible, nullptr) << name;
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr) << name;
    ASSERT_TRUE(actions->actionNames().contains(action)) << name << " has no action " << action.toStdString();
    actions->doAction(action);
    settle();
  }

  /// Presses a button through its action, which clicks it a moment later, and waits for the click.
  void press(const char* name) {
    QSignalSpy clicked(control<QPushButton>(name), &QAbstractButton::clicked);
    act(name, QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked.wait(5000)) << name;
    settle();
  }
};

TEST_F(AccessibilityTest, EveryModuleTextIsTheNameOfItsLabel) {
  refresh();
  ASSERT_EQ(status(), "Success");

  struct Case {
    const char* control;
    Told told;
  };
  const Case cases[] = {
      {"diName1", {"Door", "digital input 1, name"}},
      {"diValue2", {"0", "digital input 2, value"}},
      {"diCount8", {"0", "digital input 8, count"}},
      {"aiName3", {"Outdoor", "analog input 3, name"}},
      {"aiValue3", {"4.4", "analog input 3, value"}},
      {"aiMeasure3", {"°C", "analog input 3, measure"}},
      {"aiMeasure6", {"l/min", "analog input 6, measure"}},
      {"doName1", {"Pump", "output 1, name"}},
      {"doName16", {"Spare 2", "output 16, name"}},
      {"doValue1", {"Pump", "output 1"}},
      {"doValue9", {"Cooler", "output 9"}},
      {"doValue16", {"Spare 2", "output 16"}},
      {"pwmName1", {"Dimmer", "PWM 1, name"}},
      {"pwmName2", {"Blower", "PWM 2, name"}},
      {"pwmValue1", {"Dimmer", "PWM 1, value"}},
      {"pwmValue2", {"Blower", "PWM 2, value"}},
      {"statusLabel", {"Success", "status"}},
      {"ipTextBox", {"IP", ""}},
      {"portTextBox", {"Port", ""}},
      {"passwordTextBox", {"Password", ""}},
      {"refreshButton", {"Refresh", ""}},
      {"updateButton", {"Update", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(told(c.control), c.told);
  }

  // The simulator answers deterministically, so a twin module gives the same first document: each of
  // its 66 texts is the name of the label that shows it, and each output box bears its output's name.
  const ControlState expected = controlsShowing(scan(fromUtf8(sim::Module().document())).state, initialControls());
  std::set<std::string> descriptions;
  int moduleTexts = 0;
  for (const auto& [name, value] : expected) {
    const std::string control = QString::fromStdU16String(name).toStdString();
    SCOPED_TRACE(control);
    descriptions.insert(told(control).description);
    if (window.findChild<QLabel*>(QString::fromStdU16String(name))) {
      ++moduleTexts;
      EXPECT_EQ(told(control).name, text(value));
    } else if (control.starts_with("doValue")) {
      EXPECT_EQ(told(control).name, text(expected.at(u"doName" + name.substr(7))));
    }
  }
  EXPECT_EQ(moduleTexts, 66);
  EXPECT_EQ(descriptions.size(), expected.size()) << "every control tells which field it is";
  EXPECT_FALSE(descriptions.contains(""));

  // The captions the window writes itself, headers and row numbers, stay plain labels.
  int captions = 0;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->objectName().isEmpty())
      continue;
    ++captions;
    SCOPED_TRACE(label->text().toStdString());
    // A setting's caption is named without the '&' that marks its access key.
    const QString name = label->buddy() ? QString(label->text()).remove(u'&') : label->text();
    EXPECT_EQ(test::told(label), (Told{name.toStdString(), ""}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
  }
  EXPECT_EQ(captions, 12 + 12 + 11 + 11 + 3) << "numbers and headers of the four grids, the settings' captions";
}

TEST_F(AccessibilityTest, BoxesAreNamedByTheirChannelsUntilTheModuleNamesThem) {
  std::string document = sim::Module().document();
  for (const char* name : {"<Name>Fan</Name>", "<Name>Blower</Name>"})
    document.replace(document.find(name), std::string(name).size(), "<Name></Name>");
  TestServer unnamed([&document](const httplib::Request&, httplib::Response& response) {
    response.set_content(document, "text/xml");
  });

  // The four boxes, and beside them the label of output 2's name, which bears the module's text, the
  // empty one too.
  const char* const controls[] = {"doValue1", "doValue2", "pwmValue1", "pwmValue2", "doName2"};
  struct Case {
    const char* step;
    std::optional<int> refreshFrom;
    std::array<const char*, std::size(controls)> names;
  };
  const Case cases[] = {
      {"before any Refresh", std::nullopt, {"Output 1", "Output 2", "PWM1", "PWM2", ""}},
      {"after a Refresh", port, {"Pump", "Fan", "Dimmer", "Blower", "Fan"}},
      {"after names the module left empty", unnamed.port(), {"Pump", "Output 2", "Dimmer", "PWM2", ""}},
      {"after a Refresh that fails", closedPort(), {"Pump", "Output 2", "Dimmer", "PWM2", ""}},
      {"after the module names them again", port, {"Pump", "Fan", "Dimmer", "Blower", "Fan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    if (c.refreshFrom) {
      setPort(*c.refreshFrom);
      refresh();
    }
    for (std::size_t i = 0; i < std::size(controls); ++i)
      EXPECT_EQ(told(controls[i]).name, c.names[i]) << controls[i];
  }
  // Naming the boxes sent nothing: one request per successful Refresh to the simulator.
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(AccessibilityTest, ABoxToggledThroughItsActionSwitchesThatOutputAndNothingElse) {
  refresh();
  ASSERT_EQ(sent().size(), 1u);

  struct Case {
    const char* name;
    int output;
    bool on;
    const char* command;
    const char* boxName;
  };
  const Case cases[] = {
      {"output 1 on", 1, true, "Output1=1", "Pump"},
      {"output 16 on", 16, true, "Output16=1", "Spare 2"},
      {"output 1 off again", 1, false, "Output1=0", "Pump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string box = "doValue" + std::to_string(c.output);
    const std::size_t before = sent().size();
    act(box.c_str(), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(status(), "Success");
    ASSERT_EQ(sent().size(), before + 1);
    EXPECT_EQ(sent().back(), std::string("/current_state.xml?pw=***&") + c.command);
    EXPECT_EQ(simulator.output(c.output), c.on);
    EXPECT_EQ(control<QCheckBox>(box.c_str())->isChecked(), c.on);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control(box.c_str()))->state().checked, c.on);
    EXPECT_EQ(told(box).name, c.boxName);
  }
}

TEST_F(AccessibilityTest, EveryCommandAnnouncesItsOutcomeOnceAsANotification) {
  ASSERT_EQ(QAccessible::queryAccessibleInterface(control("statusLabel"))->role(), QAccessible::Notification);
  auto names = [](const std::vector<HeardEvent>& events) {
    std::vector<std::string> found;
    for (const HeardEvent& event : events)
      found.push_back(event.name);
    return found;
  };

  TestServer noDocument([](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html>busy</html>", "text/html");
  });
  // The status line's name is its text, then an Error's reason.
  const std::string refused = "Error. " + reasonOf(Failure{.kind = FailureKind::Refused}).toStdString();
  const std::string noStatusDocument =
      "Error. " + reasonOf(Failure{.kind = FailureKind::ChannelMissing, .channel = u"DigitalInput1"}).toStdString();
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> renamed;
    std::size_t renamedBoxes;
    // What an announcement that carries a text tells (from Qt 6.8 on): the status, an Error's reason and,
    // for UI Automation, a switch's outcome.
    std::string announcement;
  };
  const Case cases[] = {
      {"a Refresh that succeeds", [this] { press("refreshButton"); }, {"Connecting...", "Success"}, 16 + 2, "Success"},
      {"a Refresh that fails",
       [this] {
         setPort(closedPort());
         press("refreshButton");
       },
       {"Connecting...", refused},
       0,
       refused},
      // The outcome is told once the scan has judged the answer: no Success before its Error.
      {"a Refresh whose answer is no status document",
       [this, &noDocument] {
         setPort(noDocument.port());
         press("refreshButton");
       },
       {"Connecting...", noStatusDocument},
       0,
       noStatusDocument},
      {"a refused PWM value",
       [this] {
         control<QLineEdit>("pwmValue1")->clear();
         press("updateButton");
       },
       {"Empty field(s)."},
       0,
       "Empty field(s)."},
      {"the same refusal again, whose text does not change",
       [this] { press("updateButton"); },
       {},
       0,
       "Empty field(s)."},
      {"a Refresh whose names are those the boxes have",
       [this] {
         setPort(port);
         press("refreshButton");
       },
       {"Connecting...", "Success"},
       0,
       "Success"},
      {"an output switched",
       [this] { act("doValue1", QAccessibleActionInterface::toggleAction()); },
       {"Connecting...", "Success"},
       0,
       // Over AT-SPI the box has told its tick itself, and the answer keeps it.
       accessibility::kAnnouncementTellsSwitch ? "Success. Pump checked" : "Success"},
      {"an output switch that reaches no module, so that the box goes back",
       [this] {
         setPort(closedPort());
         act("doValue5", QAccessibleActionInterface::toggleAction());
       },
       {"Connecting...", refused},
       0,
       refused + ". Valve A not checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    c.run();
    EXPECT_EQ(names(heardFor("statusLabel", QAccessible::NameChanged)), c.renamed);
    // Screen readers pass over a status line's change of name; they speak an announcement, once for each
    // command, with the text it ends on and an Error's reason.
    const std::vector<HeardEvent> announced = heardFor("statusLabel", accessibility::kAnnouncementEvent);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front().name, c.renamed.empty() ? status().toStdString() : c.renamed.back());
    if (accessibility::kAnnouncementEvent != QAccessible::ObjectShow) {
      EXPECT_EQ(announced.front().detail, c.announcement);
    }
    EXPECT_EQ(heardFor("doValue", QAccessible::NameChanged).size() +
                  heardFor("pwmValue", QAccessible::NameChanged).size(),
              c.renamedBoxes);
  }
}

// Where screen readers look: the window is a frame with a title, the status line stands in a status bar,
// and the module's texts are cells, which they speak with what each one is.
TEST_F(AccessibilityTest, TheWindowIsAFrameWithItsStatusInAStatusBarAndItsTextsCells) {
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), "Kalvoro HTTP");
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(control("statusLabel"));
  ASSERT_NE(status->parent(), nullptr);
  EXPECT_EQ(status->parent()->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->parent()->parent()->role(), QAccessible::Window);
  for (const auto& [name, value] : initialControls()) {
    if (!window.findChild<QLabel*>(QString::fromStdU16String(name)))
      continue;
    SCOPED_TRACE(ascii(name));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control(ascii(name).c_str()))->role(), QAccessible::Cell);
  }
}

// Whatever paints a label, it can be read as a cell, also after Qt has made it an interface of its own. A
// change of its text is one event, which tells its new name: screen readers read a label's text anew
// whenever they read it, and keep its name as the event tells it.
TEST_F(AccessibilityTest, AnyLabelReadAsACellIsNamedByItsTextAndTellsItsNewName) {
  struct Case {
    const char* name;
    QString first;
  };
  const Case cases[] = {
      {"marked as it is made", {}},
      {"marked after a text was told of", "Door"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel label(window.findChild<QGroupBox*>());
    label.setObjectName("plainLabel");
    label.setText(c.first);
    accessibility::readAsCell(&label)->setAccessibleDescription("a cell");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->role(), QAccessible::Cell);
    EXPECT_EQ(test::told(&label), (Told{c.first.toStdString(), "a cell"}));
    heard.clear();
    for (const QString& text : {QStringLiteral("Pump"), QString()}) {
      label.setText(text);
      EXPECT_EQ(test::told(&label).name, text.toStdString());
      QAccessibleTextInterface* read = QAccessible::queryAccessibleInterface(&label)->textInterface();
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->text(0, read->characterCount()), text);
    }
    const std::vector<HeardEvent> renamed = {{QAccessible::NameChanged, "plainLabel", "Pump", ""},
                                             {QAccessible::NameChanged, "plainLabel", "", ""}};
    EXPECT_EQ(heardFor("plainLabel"), renamed);
  }
}

// Screen readers hear each change of a module's text once, as its new name, and read the new text where
// they look for it; a text that stays the same tells nothing.
TEST_F(AccessibilityTest, AChangedTextTellsItsNewNameOnce) {
  refresh();
  ASSERT_EQ(status(), "Success");
  auto* count = control<QLabel>("diCount1");
  const std::string before = count->text().toStdString();
  heard.clear();
  // The simulator's inputs change with every answer.
  do
    refresh();
  while (count->text().toStdString() == before && sent().size() < 10);
  ASSERT_NE(count->text().toStdString(), before);
  const std::vector<HeardEvent> told = heardFor("diCount1");
  ASSERT_FALSE(told.empty());
  std::string name = before;
  for (const HeardEvent& event : told) {
    EXPECT_EQ(event.type, QAccessible::NameChanged) << event;
    EXPECT_NE(event.name, name) << event;
    name = event.name;
  }
  EXPECT_EQ(name, count->text().toStdString());
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(count)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), count->text());
  EXPECT_FALSE(text->characterRect(0).isEmpty());
  // The status line too: its new names and its announcements, nothing more.
  for (const HeardEvent& event : heardFor("statusLabel"))
    EXPECT_TRUE(event.type == QAccessible::NameChanged || event.type == accessibility::kAnnouncementEvent) << event;
}

// An edit box selects its text as it takes the focus, and deselects it as it loses it: screen readers
// hear of its selection only while they know it has the focus, or they read it twice and say "unselected".
TEST_F(AccessibilityTest, AnEditBoxTellsItsSelectionOnlyWithTheFocus) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  control("ipTextBox")->setFocus();
  heard.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  std::vector<std::pair<std::string, QAccessible::Event>> told;
  for (const HeardEvent& event : heard)
    if (event.type == QAccessible::Focus || event.type == QAccessible::TextSelectionChanged ||
        event.type == QAccessible::TextCaretMoved)
      told.emplace_back(event.control, event.type);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, QAccessible::Event>>{{"portTextBox", QAccessible::Focus},
                                                                           {"passwordTextBox", QAccessible::Focus}}));
}

TEST_F(AccessibilityTest, APasswordBoxTellsOnlyItsMaskWhateverIsTyped) {
  auto* password = control<QLineEdit>("passwordTextBox");
  auto* address = control<QLineEdit>("ipTextBox");
  const QChar mask(
      static_cast<char16_t>(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password)));
  const auto masked = [mask](const std::string& text) {
    return QString(static_cast<qsizetype>(text.size()), mask).toStdString();
  };

  struct Case {
    const char* name;
    std::function<void(QLineEdit*)> edit;
    std::vector<std::string> told; // the texts of the address box's events for the same edit
  };
  const Case cases[] = {
      {"typed", [](QLineEdit* box) { QTest::keyClicks(box, "secret"); }, {"s", "e", "c", "r", "e", "t"}},
      {"deleted", [](QLineEdit* box) { QTest::keyClick(box, Qt::Key_Backspace); }, {"t"}},
      {"pasted over a selection",
       [](QLineEdit* box) {
         box->selectAll();
         box->insert("pa55");
       },
       {"secre", "pa55"}},
      {"set whole", [](QLineEdit* box) { box->setText("admin"); }, {"pa55|admin"}},
  };
  for (QLineEdit* box : {password, address}) {
    box->clear();
    box->setFocus();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> told[2];
    for (int i = 0; i < 2; ++i) {
      QLineEdit* box = i == 0 ? password : address;
      heard.clear();
      c.edit(box);
      for (const HeardEvent& event : heard)
        if (event.control == box->objectName().toStdString() &&
            (event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved ||
             event.type == QAccessible::TextUpdated))
          told[i].push_back(event.detail);
    }
    EXPECT_EQ(told[1], c.told) << "the address box tells its text as typed";
    std::vector<std::string> masks;
    for (const std::string& text : c.told) {
      const auto bar = text.find('|');
      masks.push_back(bar == std::string::npos ? masked(text)
                                               : masked(text.substr(0, bar)) + "|" + masked(text.substr(bar + 1)));
    }
    EXPECT_EQ(told[0], masks) << "the password box tells the mask";
  }

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(password);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), QString(5, mask));
  EXPECT_EQ(accessible->text(QAccessible::Value), QString(5, mask));
  EXPECT_TRUE(accessible->state().passwordEdit);
}

TEST_F(AccessibilityTest, EditBoxesAreReadWholeAndAnEmptyOneSaysSo) {
  refresh();
  ASSERT_EQ(status(), "Success");
  struct Case {
    const char* control;
    QString text;
    QString description;
  };
  const Case cases[] = {
      {"ipTextBox", "127.0.0.1", ""},
      {"portTextBox", QString::number(port), ""},
      {"pwmValue1", "512", "PWM 1, value"},
      {"pwmValue2", "0", "PWM 2, value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(c.control));
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->characterCount(), c.text.size());
    EXPECT_EQ(text->text(0, text->characterCount()), c.text);
    // Screen readers speak a line run by run of its attributes; every run covers the whole text.
    for (int offset = 0; offset < text->characterCount(); ++offset) {
      int start = -1;
      int end = -1;
      text->attributes(offset, &start, &end);
      EXPECT_EQ(start, 0) << offset;
      EXPECT_EQ(end, c.text.size()) << offset;
    }
    EXPECT_EQ(accessible->text(QAccessible::Description), c.description);

    heard.clear();
    control<QLineEdit>(c.control)->clear();
    EXPECT_EQ(accessible->text(QAccessible::Description),
              c.description.isEmpty() ? "blank" : c.description + ", blank");
    control<QLineEdit>(c.control)->setText(c.text);
    EXPECT_EQ(accessible->text(QAccessible::Description), c.description);
    EXPECT_EQ(heardFor(c.control, QAccessible::DescriptionChanged).size(), 2u) << "emptied, then filled";
  }
}

TEST_F(AccessibilityTest, AnOutputSwitchEndsOnTheStateTheModuleReports) {
  sim::Simulator locked({.lockedOutput = 2});
  const int lockedPort = locked.start("127.0.0.1", 0).value_or(0);

  struct Case {
    const char* name;
    int modulePort;
    const char* box;
    std::vector<std::string> states;
  };
  const Case cases[] = {
      // The operator's tick reaches the screen reader at once, and the module's answer takes it back.
      {"refused", lockedPort, "doValue2", {"checked", "not checked"}},
      {"accepted", port, "doValue3", {"checked"}},
      {"unreachable, so the box goes back to what the module last reported",
       closedPort(),
       "doValue4",
       {"checked", "not checked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPort(c.modulePort);
    heard.clear();
    act(c.box, QAccessibleActionInterface::toggleAction());
    std::vector<std::string> states;
    for (const HeardEvent& event : heardFor(c.box, QAccessible::StateChanged))
      states.push_back(event.detail);
    EXPECT_EQ(states, c.states);
  }
}

// A command that has had no answer a second after its exchange began is heard to be waiting, once; one
// answered sooner is heard by its outcome alone.
TEST_F(AccessibilityTest, AWaitIsHeardOnceASecondIn) {
  HeldAnswers answers;
  TestServer held(answers.handler());
  struct Case {
    const char* name;
    int modulePort;
    std::chrono::milliseconds held;
    std::vector<std::string> announced;
  };
  const Case cases[] = {
      {"an answer within the second", port, std::chrono::milliseconds(0), {"Success"}},
      {"an answer after two seconds", held.port(), std::chrono::milliseconds(2000), {"Connecting...", "Success"}},
  };
  window.setTimeouts({std::chrono::milliseconds(500), std::chrono::milliseconds(5000)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPort(c.modulePort);
    answers.hold();
    heard.clear();
    control<QPushButton>("refreshButton")->click();
    QTest::qWait(static_cast<int>(c.held.count()));
    answers.letGo();
    settle();
    std::vector<std::string> announced;
    for (const HeardEvent& event : heardFor("statusLabel", accessibility::kAnnouncementEvent))
      announced.push_back(event.name);
    EXPECT_EQ(announced, c.announced);
  }
}

} // namespace
} // namespace kalvoro::test

Q_IMPORT_PLUGIN(RecordingBridgePlugin)

#include "accessibility_test.moc"
