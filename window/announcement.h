// SPDX-License-Identifier: MIT
// How screen readers are made to speak a status at once, wherever the focus is.
#pragma once

#include <QAccessible>

class QWidget;

namespace accessibility {

/// The event that raiseAnnouncement sends.
extern const QAccessible::Event kAnnouncementEvent;

/// Whether an announcement also tells the state a switched box ends in. Over AT-SPI screen readers speak the
/// box's own change of state as it happens, so the announcement would tell it twice; a UI Automation client
/// is told it with the outcome.
extern const bool kAnnouncementTellsSwitch;

/// Has screen readers speak the status line `line` now. From Qt 6.8 on they speak `announcement`, which
/// tells all of it; with an older Qt, over AT-SPI, they speak a notification that is shown by its name
/// and description, and the state of a box from the box's own events.
void raiseAnnouncement(QWidget* line, const QString& announcement);

} // namespace accessibility
