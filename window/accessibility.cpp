// SPDX-License-Identifier: MIT
// The window's accessible interfaces, beyond its edit boxes', and the screen-reader events it sends
// beyond Qt's own.
#include "window/accessibility.h"

#include "window/accessible_text_box.h"
#include "window/announcement.h"
#include "window/screen_reader_events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace accessibility {
namespace {

// The role a control is read in, where the window chooses it rather than Qt.
constexpr char kReadAs[] = "kalvoroReadAs";

// Qt makes a control's interface at its first accessibility event, a change of its text among them, and
// keeps it; one made before the control was marked is dropped, and the next is made in the role.
void readAs(QWidget* control, QAccessible::Role role) {
  control->setProperty(kReadAs, QVariant::fromValue(role));
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control);
  if (made && made->role() != role)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// A label read by its text as it is, the empty one too, and as a text that screen readers read anew when
// it changes. A cell of the window's grids they speak with its description ("64.4. analog input 1, value.").
class AccessibleLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  AccessibleLabel(QLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name)
      return QAccessibleWidget::text(t);
    const QString name = widget()->accessibleName();
    return name.isEmpty() ? label()->text() : name;
  }

  QString text(int startOffset, int endOffset) const override {
    return label()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(label()->text().size()); }
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }
  QRect characterRect(int offset) const override {
    return accessibility::characterRect(label(), label()->text(), offset, label()->contentsRect(),
                                        label()->alignment());
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  void scrollToSubstring(int, int) override {}

private:
  const QLabel* label() const { return static_cast<const QLabel*>(widget()); }
};

QAccessibleInterface* windowInterface(const QString&, QObject* object) {
  if (auto* box = qobject_cast<QLineEdit*>(object))
    return new AccessibleTextBox(box);
  if (!object->isWidgetType())
    return nullptr;
  const QVariant role = object->property(kReadAs);
  if (!role.isValid())
    return nullptr;
  if (auto* label = qobject_cast<QLabel*>(object))
    return new AccessibleLabel(label, role.value<QAccessible::Role>());
  return new QAccessibleWidget(static_cast<QWidget*>(object), role.value<QAccessible::Role>());
}

} // namespace

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(windowInterface);
    installUpdateHandler();
    return true;
  }();
  (void)installed;
}

void readAsWindow(QWidget* window) { readAs(window, QAccessible::Window); }

QLabel* readAsCell(QLabel* label) {
  readAs(label, QAccessible::Cell);
  return label;
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { readAs(this, QAccessible::StatusBar); }

StatusLine::StatusLine(QWidget* parent) : LeftElidedLabel(parent) {
  readAs(this, QAccessible::Notification);
  setAccessibleDescription(QStringLiteral("status"));
}

// An Error's reason is in the line's name, which screen readers read where they come upon the line: as it is
// announced, in its status bar. Named first, so that the change of name is told once, as the name and not as
// the label's text.
void StatusLine::setStatus(const QString& text, const QString& reason) {
  const QString name = reason.isEmpty() ? text : text + ". " + reason;
  if (accessibleName() != name)
    setAccessibleName(name);
  setText(text);
  setToolTip(reason);
}

void StatusLine::announce(const QString& outcome) {
  QString announcement = text();
  for (const QString& more : {toolTip(), outcome})
    if (!more.isEmpty())
      announcement += ". " + more;
  raiseAnnouncement(this, announcement);
}

} // namespace accessibility
