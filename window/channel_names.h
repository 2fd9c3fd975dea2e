// SPDX-License-Identifier: MIT
// How the window names the controls of the module's channels, and what screen readers hear of them.
#pragma once

#include "link/channels.h"
#include "window/layout.h"

#include <QString>

class QWidget;

/// The object name of the control that shows a field of channel n: "diName1".
QString controlName(const layout::ChannelControls& controls, const kalvoro::ChannelField& field, int n);

/// What a screen reader adds to a channel's box: "output 3".
QString channelDescription(const layout::ChannelControls& controls, int n);
/// What it adds to a field's control: "digital input 2, count".
QString fieldDescription(const layout::ChannelControls& controls, const kalvoro::ChannelField& field, int n);

/// Names the box of channel n as the module names the channel, or, while that name is empty, as the
/// group calls an unnamed box ("Output 3", "PWM1").
void nameBox(QWidget* box, const QString& channelName, const layout::ChannelControls& controls, int n);
