// SPDX-License-Identifier: MIT
// The accessible interface of the window's edit boxes, in place of Qt's, and where a character of a
// one-line text stands on the screen, which the window's other text interfaces report too.
#pragma once

#include <QAccessibleWidget>

class QLineEdit;

namespace accessibility {

/// Where the character at `offset` of a one-line text painted into `area` of the widget, with the
/// alignment given, stands on the screen; empty for an offset outside the text.
QRect characterRect(const QWidget* widget, const QString& text, int offset, const QRect& area, Qt::Alignment alignment);

/// An edit box as a screen reader reads it: its shown text, which for a password is the mask. Qt's own
/// interface reports text attributes in runs that end one character short of the text, and screen
/// readers that speak a line by those runs drop its last character. An empty box adds "blank" to its
/// description, since screen readers tell nothing of an empty text when the box takes the focus.
class AccessibleTextBox : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
  explicit AccessibleTextBox(QLineEdit* box);
  ~AccessibleTextBox() override;
  AccessibleTextBox(const AccessibleTextBox&) = delete;
  AccessibleTextBox& operator=(const AccessibleTextBox&) = delete;

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString& text) override;

  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  int selectionCount() const override;
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
  QLineEdit* box() const;
  QString shown() const;
  bool isEmpty() const;

  bool empty_;
  QMetaObject::Connection emptiness_;
};

} // namespace accessibility
