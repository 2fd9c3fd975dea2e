// SPDX-License-Identifier: MIT
// The window's handler of accessibility events: the password mask and the edit boxes' selections.
#include "window/screen_reader_events.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

#include <memory>

namespace accessibility {
namespace {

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

// Qt has no public call that hands an event on to its own delivery, so the handler steps aside for the
// one event, and while Qt delivers it, Qt's handler stands in this one's place. An event raised during
// that delivery therefore passes as it was raised: a password box's typing with its characters, a
// selection not held back, a focus not noted. The window raises none then; a bridge that edited a
// password box as it delivered an event, or a client it served meanwhile, would have what was typed told.
void tellScreenReaders(QAccessibleEvent* event) {
  if (isSelectionOfAnUnfocusedBox(event))
    return;
  const std::unique_ptr<QAccessibleEvent> replacement = masked(event);
  QAccessible::installUpdateHandler(qtUpdateHandler);
  QAccessible::updateAccessibility(replacement ? replacement.get() : event);
  QAccessible::installUpdateHandler(tellScreenReaders);
}

} // namespace

void installUpdateHandler() { qtUpdateHandler = QAccessible::installUpdateHandler(tellScreenReaders); }

} // namespace accessibility
