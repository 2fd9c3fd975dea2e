// SPDX-License-Identifier: MIT
// The window's accessible interfaces and the screen-reader events it sends beyond Qt's own.
#include "window/accessibility.h"

#include "link/layout_characters.h"
#include "window/announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace accessibility {
namespace {

bool isBidiControl(QChar c) { return kalvoro::isBidiControl(c.unicode()); }

// Where the character at `offset` of a one-line text painted into `area` of the widget stands on the screen.
QRect characterRectOf(const QWidget* widget, const QString& text, int offset, const QRect& area,
                      Qt::Alignment alignment) {
  if (offset < 0 || offset >= text.size())
    return {};
  const QFontMetrics metrics = widget->fontMetrics();
  const QRect line = QStyle::alignedRect(widget->layoutDirection(), alignment,
                                         {metrics.horizontalAdvance(text), metrics.height()}, area);
  const QRect character(line.left() + metrics.horizontalAdvance(text.left(offset)), line.top(),
                        metrics.horizontalAdvance(text.at(offset)), line.height());
  return {widget->mapToGlobal(character.topLeft()), character.size()};
}

// A module text read as a cell of the window's grids, which screen readers speak with its description
// ("64.4. analog input 1, value."), and as a text that they read anew when it changes.
class AccessibleModuleText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit AccessibleModuleText(QLabel* label, QAccessible::Role role = QAccessible::Cell)
      : QAccessibleWidget(label, role) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? label()->text() : QAccessibleWidget::text(t);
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
    return characterRectOf(label(), label()->text(), offset, label()->contentsRect(), label()->alignment());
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

// An edit box as a screen reader reads it: its shown text, which for a password is the mask. Qt's own
// interface reports text attributes in runs that end one character short of the text, and screen readers
// that speak a line by those runs drop its last character.
class AccessibleTextBox : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
  explicit AccessibleTextBox(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText), empty_(isEmpty()) {
    // Screen readers keep a description until told it changed.
    emptiness_ = QObject::connect(box, &QLineEdit::textChanged, box, [this] {
      const bool empty = isEmpty();
      if (empty == empty_)
        return;
      empty_ = empty;
      QAccessibleEvent changed(widget(), QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&changed);
    });
  }
  ~AccessibleTextBox() override { QObject::disconnect(emptiness_); }
  AccessibleTextBox(const AccessibleTextBox&) = delete;
  AccessibleTextBox& operator=(const AccessibleTextBox&) = delete;

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !box()->isReadOnly();
    state.readOnly = box()->isReadOnly();
    state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
  }

  // An empty box says so: screen readers tell nothing of an empty text when the box takes the focus.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return shown();
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Description && isEmpty())
      text.append(text.isEmpty() ? "blank" : ", blank");
    return text;
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value)
      box()->setText(text);
    else
      QAccessibleWidget::setText(t, text);
  }

  QString text(int startOffset, int endOffset) const override {
    return shown().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  int cursorPosition() const override { return box()->cursorPosition(); }
  void setCursorPosition(int position) override { box()->setCursorPosition(position); }
  int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && box()->hasSelectedText()) {
      *startOffset = box()->selectionStart();
      *endOffset = box()->selectionEnd();
    }
  }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0)
      box()->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0)
      box()->setSelection(startOffset, endOffset - startOffset);
  }

  QRect characterRect(int offset) const override {
    return characterRectOf(box(), shown(), offset, textArea(), box()->alignment());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = box()->mapFromGlobal(point);
    return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
  }
  void scrollToSubstring(int startIndex, int) override { box()->setCursorPosition(startIndex); }

  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    box()->setSelection(startOffset, endOffset - startOffset);
    box()->insert(text);
  }

private:
  QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }
  QString shown() const { return box()->displayText(); }
  bool isEmpty() const { return box()->text().isEmpty(); }
  QRect textArea() const { return box()->contentsRect().marginsRemoved(box()->textMargins()); }

  bool empty_;
  QMetaObject::Connection emptiness_;
};

QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
  // The window is a frame, where screen readers look for its title and its status bar.
  if (className == QLatin1String("Form1"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  if (auto* bar = dynamic_cast<StatusBar*>(object))
    return new QAccessibleWidget(bar, QAccessible::StatusBar);
  if (auto* status = dynamic_cast<StatusLine*>(object))
    return new AccessibleModuleText(status, QAccessible::Notification);
  if (auto* label = dynamic_cast<ModuleText*>(object))
    return new AccessibleModuleText(label);
  if (auto* box = qobject_cast<QLineEdit*>(object))
    return new AccessibleTextBox(box);
  return nullptr;
}

// Qt reports a password box's typing with the typed characters in the event, and screen readers echo
// what a password box inserts; they get the mask instead, as the box shows it.
std::unique_ptr<QAccessibleEvent> masked(QAccessibleEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(event->object());
  if (!box || box->echoMode() == QLineEdit::Normal)
    return nullptr;
  const QChar mask(static_cast<char16_t>(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box)));
  const auto maskOf = [mask](const QString& text) { return QString(text.size(), mask); };
  switch (event->type()) {
  case QAccessible::TextInserted: {
    const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
    return std::make_unique<QAccessibleTextInsertEvent>(box, inserted->changePosition(),
                                                        maskOf(inserted->textInserted()));
  }
  case QAccessible::TextRemoved: {
    const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
    return std::make_unique<QAccessibleTextRemoveEvent>(box, removed->changePosition(), maskOf(removed->textRemoved()));
  }
  case QAccessible::TextUpdated: {
    const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
    return std::make_unique<QAccessibleTextUpdateEvent>(box, updated->changePosition(), maskOf(updated->textRemoved()),
                                                        maskOf(updated->textInserted()));
  }
  default:
    return nullptr;
  }
}

// The control whose focus screen readers have been told of.
QPointer<QObject> toldFocus;

// An edit box selects its text as it takes the focus, before screen readers are told it has it, and
// deselects it as it loses it; a reader that speaks every selection then read the box's text twice on
// Tab and "unselected" on leaving. Only the box they know to have the focus tells its selection and caret.
bool isSelectionOfAnUnfocusedBox(const QAccessibleEvent* event) {
  if (event->type() == QAccessible::Focus)
    toldFocus = event->object();
  if (event->type() != QAccessible::TextSelectionChanged && event->type() != QAccessible::TextCaretMoved)
    return false;
  const QObject* box = qobject_cast<QLineEdit*>(event->object());
  return box && (box != toldFocus || box != QApplication::focusWidget());
}

QAccessible::UpdateHandler qtUpdateHandler = nullptr;

void tellScreenReaders(QAccessibleEvent* event) {
  if (isSelectionOfAnUnfocusedBox(event))
    return;
  const std::unique_ptr<QAccessibleEvent> replacement = masked(event);
  // Qt has no call that hands an event on to its own delivery; stepping aside for the one event does.
  QAccessible::installUpdateHandler(qtUpdateHandler);
  QAccessible::updateAccessibility(replacement ? replacement.get() : event);
  QAccessible::installUpdateHandler(tellScreenReaders);
}

// Screen readers keep what they have read of a text until told what of it changed.
void reportTextChange(QWidget* control, const QString& before, const QString& after) {
  QAccessibleTextUpdateEvent changed(control, 0, before, after);
  QAccessible::updateAccessibility(&changed);
}

} // namespace

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(windowInterface);
    qtUpdateHandler = QAccessible::installUpdateHandler(tellScreenReaders);
    return true;
  }();
  (void)installed;
}

void ModuleText::paintEvent(QPaintEvent* event) {
  const QString sent = text();
  if (std::none_of(sent.begin(), sent.end(), isBidiControl)) {
    OnFrame::paintEvent(event);
    return;
  }
  // As a plain label paints it: the direction of its first strong character, here of what is shown.
  QString shown = sent;
  shown.removeIf(isBidiControl);
  paintFrameBeneath(event->rect());
  QPainter painter(this);
  const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  const int flags = QStyle::visualAlignment(direction, alignment()) |
                    (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown, foregroundRole());
}

void ModuleText::showText(const QString& text) {
  const QString before = this->text();
  setText(text);
  reportTextChange(this, before, text);
}

void StatusLine::setStatus(const QString& text, const QString& reason) {
  const QString before = this->text();
  setText(text);
  if (before != text)
    reportTextChange(this, before, text);
  setToolTip(reason);
  const QString description = reason.isEmpty() ? QStringLiteral("status") : reason;
  if (accessibleDescription() != description)
    setAccessibleDescription(description);
}

QString StatusLine::shown() const { return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width()); }

void StatusLine::paintEvent(QPaintEvent* event) {
  const QString visible = shown();
  if (visible == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(), visible, foregroundRole());
}

void StatusLine::announce(const QString& outcome) {
  QString announcement = text();
  for (const QString& more : {toolTip(), outcome})
    if (!more.isEmpty())
      announcement += ". " + more;
  raiseAnnouncement(this, announcement);
}

void reportToggle(QCheckBox* box) {
  QAccessible::State checked;
  checked.checked = true;
  QAccessibleStateChangeEvent toggled(box, checked);
  QAccessible::updateAccessibility(&toggled);
}

} // namespace accessibility
