// SPDX-License-Identifier: MIT
#include "window/channel_names.h"

#include <QWidget>

QString controlName(const layout::ChannelControls& controls, const kalvoro::ChannelField& field, int n) {
  return QString("%1%2%3").arg(controls.prefix).arg(QStringView(field.element)).arg(n);
}

QString channelDescription(const layout::ChannelControls& controls, int n) {
  return QString("%1 %2").arg(controls.kind).arg(n);
}

QString fieldDescription(const layout::ChannelControls& controls, const kalvoro::ChannelField& field, int n) {
  return channelDescription(controls, n) + ", " + QStringView(field.element).toString().toLower();
}

// Qt reports every naming as a change, so a name that stays is not set again.
void nameBox(QWidget* box, const QString& channelName, const layout::ChannelControls& controls, int n) {
  const QString name = channelName.isEmpty() ? controls.unnamedBox + QString::number(n) : channelName;
  if (box->accessibleName() != name)
    box->setAccessibleName(name);
}
