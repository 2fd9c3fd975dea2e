// SPDX-License-Identifier: MIT
// How screen readers are made to speak a status at once, wherever the focus is.
#pragma once

#include <QAccessible>

class QWidget;

namespace accessibility {

/// The event that raiseAnnouncement sends.
extern const QAccessible::Event kAnnouncementEvent;

/// Whether an announcement tells the state a switched box ends in, also when the answer leaves the box as the
/// operator ticked it. Over AT-SPI screen readers speak the box's own change of state, the tick among them, so
/// the announcement tells the state only where the answer changes the box again; a UI Automation client is
/// told it with every switch's outcome.
extern const bool kAnnouncementTellsSwitch;

/// Has screen readers speak the status line `line` now. From Qt 6.8 on they speak `announcement`, which
/// tells all of it; with an older Qt, over AT-SPI, they speak a notification that is shown by its name
/// and description, and the state of a box from the box's own events.
void raiseAnnouncement(QWidget* line, const QString& announcement);

} // namespace accessibility
