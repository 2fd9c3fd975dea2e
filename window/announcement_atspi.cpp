// SPDX-License-Identifier: MIT
// Announcements over AT-SPI: a notification that is shown is spoken by its name and description.
#include "window/announcement.h"

#include <QWidget>

namespace accessibility {

const QAccessible::Event kAnnouncementEvent = QAccessible::ObjectShow;

void raiseAnnouncement(QWidget* line, const QString&) {
  QAccessibleEvent shown(line, kAnnouncementEvent);
  QAccessible::updateAccessibility(&shown);
}

} // namespace accessibility
