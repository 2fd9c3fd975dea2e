// SPDX-License-Identifier: MIT
// The accessible interface of the window's edit boxes.
#include "window/accessible_text_box.h"

#include <QLineEdit>
#include <QStyle>

namespace accessibility {

// Lets a screen reader read and edit a QLineEdit through Qt's accessibility interfaces. What is
// read comes from shown(), so for a password the offsets count mask characters, while edits go to
// the box itself. The box holds text, cursor and selection; the interface keeps only whether the
// box was empty, to report when that changes. The function here turns an offset into a screen
// rectangle by measuring the text before it, and the class calls it with its own text and area.
QRect characterRect(const QWidget* widget, const QString& text, int offset, const QRect& area,
                    Qt::Alignment alignment) {
  // The offset just past the last character is a valid cursor place but has no character, so it
  // gives an empty rectangle too.
  if (offset < 0 || offset >= text.size())
    return {};
  const QFontMetrics metrics = widget->fontMetrics();
  const QRect line = QStyle::alignedRect(widget->layoutDirection(), alignment,
                                         {metrics.horizontalAdvance(text), metrics.height()}, area);
  // With characters 7 pixels wide and a line starting at 10, the character at offset 3 starts at
  // 10 + 21 = 31.
  const QRect character(line.left() + metrics.horizontalAdvance(text.left(offset)), line.top(),
                        metrics.horizontalAdvance(text.at(offset)), line.height());
  return {widget->mapToGlobal(character.topLeft()), character.size()};
}

// isEmpty() may be called here because the base class, which holds the widget, is built before
// empty_.
AccessibleTextBox::AccessibleTextBox(QLineEdit* box)
    : QAccessibleWidget(box, QAccessible::EditableText), empty_(isEmpty()) {
  // Screen readers keep a description until told it changed.
  emptiness_ = QObject::connect(box, &QLineEdit::textChanged, box, [this] {
    const bool empty = isEmpty();
    // Only a change between empty and filled alters the description: typing "192" into an empty
    // box changes the text three times and sends one event.
    if (empty == empty_)
      return;
    empty_ = empty;
    QAccessibleEvent changed(widget(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  });
}

// The connection belongs to the box, which can outlive this interface; left in place, it would
// call the lambda with a dangling `this`.
AccessibleTextBox::~AccessibleTextBox() { QObject::disconnect(emptiness_); }

void* AccessibleTextBox::interface_cast(QAccessible::InterfaceType type) {
  // The result is a void pointer, so each cast must first pick the right base: the bases lie at
  // different addresses within the object.
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleTextBox::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = !box()->isReadOnly();
  state.readOnly = box()->isReadOnly();
  // Each mode but Normal counts as a password, also one that shows nothing at all.
  state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
  state.selectableText = true;
  return state;
}

QString AccessibleTextBox::text(QAccessible::Text t) const {
  if (t == QAccessible::Value)
    return shown();
  QString text = QAccessibleWidget::text(t);
  // A description "port" becomes "port, blank"; with no description it is just "blank".
  if (t == QAccessible::Description && isEmpty())
    text.append(text.isEmpty() ? "blank" : ", blank");
  return text;
}

void AccessibleTextBox::setText(QAccessible::Text t, const QString& text) {
  if (t == QAccessible::Value)
    box()->setText(text);
  else
    QAccessibleWidget::setText(t, text);
}

QString AccessibleTextBox::text(int startOffset, int endOffset) const {
  // The end offset is exclusive: 2 and 5 give the three characters 2, 3 and 4.
  return shown().mid(startOffset, endOffset - startOffset);
}

int AccessibleTextBox::characterCount() const { return static_cast<int>(shown().size()); }

QString AccessibleTextBox::attributes(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  // No attributes, for one run over the whole text, whatever offset was asked about.
  return {};
}

int AccessibleTextBox::cursorPosition() const { return box()->cursorPosition(); }

void AccessibleTextBox::setCursorPosition(int position) { box()->setCursorPosition(position); }

int AccessibleTextBox::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }

// A line edit has at most one selection, so only index 0 can name one; other indexes give the
// empty range 0 to 0.
void AccessibleTextBox::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex == 0 && box()->hasSelectedText()) {
    *startOffset = box()->selectionStart();
    *endOffset = box()->selectionEnd();
  }
}

// Replaces a selection already there, since the box cannot hold two.
void AccessibleTextBox::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void AccessibleTextBox::removeSelection(int selectionIndex) {
  if (selectionIndex == 0)
    box()->deselect();
}

void AccessibleTextBox::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // The box takes a start and a length: offsets 2 to 6 become start 2, length 4.
  if (selectionIndex == 0)
    box()->setSelection(startOffset, endOffset - startOffset);
}

QRect AccessibleTextBox::characterRect(int offset) const {
  return accessibility::characterRect(box(), shown(), offset,
                                      box()->contentsRect().marginsRemoved(box()->textMargins()), box()->alignment());
}

// The point comes in screen coordinates; outside the box the answer is -1.
int AccessibleTextBox::offsetAtPoint(const QPoint& point) const {
  const QPoint local = box()->mapFromGlobal(point);
  return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
}

// The box scrolls to keep its cursor in view, so this moves the user's cursor as well.
void AccessibleTextBox::scrollToSubstring(int startIndex, int) { box()->setCursorPosition(startIndex); }

void AccessibleTextBox::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void AccessibleTextBox::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

// insert() overwrites what is selected. An empty text therefore deletes the range, and an empty
// range only places the cursor for an insertion.
void AccessibleTextBox::replaceText(int startOffset, int endOffset, const QString& text) {
  box()->setSelection(startOffset, endOffset - startOffset);
  box()->insert(text);
}

// The cast holds because the constructor accepts nothing but a QLineEdit.
QLineEdit* AccessibleTextBox::box() const { return static_cast<QLineEdit*>(widget()); }

QString AccessibleTextBox::shown() const { return box()->displayText(); }

// Asks the real text, since a box that echoes nothing displays an empty text even when filled.
bool AccessibleTextBox::isEmpty() const { return box()->text().isEmpty(); }

} // namespace accessibility
