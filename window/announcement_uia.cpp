// SPDX-License-Identifier: MIT
// Announcements through UI Automation: Qt raises a notification for an announcement event, and before
// Qt 6.8 had one, for a change of value that carries a text.
#include "window/announcement.h"

#include <QWidget>

namespace accessibility {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
const QAccessible::Event kAnnouncementEvent = QAccessible::Announcement;

void raiseAnnouncement(QWidget* line, const QString& announcement) {
  QAccessibleAnnouncementEvent announced(line, announcement);
  QAccessible::updateAccessibility(&announced);
}
#else
const QAccessible::Event kAnnouncementEvent = QAccessible::ValueChanged;

void raiseAnnouncement(QWidget* line, const QString& announcement) {
  QAccessibleValueChangeEvent announced(line, announcement);
  QAccessible::updateAccessibility(&announced);
}
#endif

} // namespace accessibility
