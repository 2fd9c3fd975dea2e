// SPDX-License-Identifier: MIT
// How screen readers are made to speak a status at once, wherever the focus is: the one thing in which
// the platforms' accessibility bridges differ for this window, chosen by the build.
#pragma once

#include <QAccessible>

class QWidget;

namespace accessibility {

/// The event that raiseAnnouncement sends.
extern const QAccessible::Event kAnnouncementEvent;

/// Has screen readers speak the status line `line` now. Over AT-SPI they speak a notification that is
/// shown, by its name and description, and the state of a box from the box's own events; UI Automation
/// raises a notification with `announcement`, which tells all of it.
void raiseAnnouncement(QWidget* line, const QString& announcement);

} // namespace accessibility
