// SPDX-License-Identifier: MIT
// How screen readers are made to speak a status at once: an announcement from Qt 6.8 on, which Qt
// carries to AT-SPI and to UI Automation alike; before it, over AT-SPI, a notification that is shown.
#include "window/announcement.h"

#include <QWidget>

namespace accessibility {

#ifdef Q_OS_WIN
const bool kAnnouncementTellsSwitch = true;
#else
const bool kAnnouncementTellsSwitch = false;
#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
const QAccessible::Event kAnnouncementEvent = QAccessible::Announcement;

void raiseAnnouncement(QWidget* line, const QString& announcement) {
  QAccessibleAnnouncementEvent announced(line, announcement);
  QAccessible::updateAccessibility(&announced);
}
#else
const QAccessible::Event kAnnouncementEvent = QAccessible::ObjectShow;

void raiseAnnouncement(QWidget* line, const QString&) {
  QAccessibleEvent shown(line, kAnnouncementEvent);
  QAccessible::updateAccessibility(&shown);
}
#endif

} // namespace accessibility
