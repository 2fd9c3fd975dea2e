// SPDX-License-Identifier: MIT
// Status documents with known contents, and the window state each one should give.
#pragma once

#include "tests/recording_window.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::test {

inline const std::vector<std::string_view> kScanOrder = {"DigitalInput", "AnalogInput", "Output", "PWM"};

/// One channel element with its fields, e.g. <Output5><Name>Output 5</Name><Value>0</Value></Output5>.
std::string channelXml(std::string_view group, int n);

/// A whole document with every channel's fields known, its groups in the given order.
std::string statusDocument(const std::vector<std::string_view>& groupOrder = kScanOrder);

/// The controls after a scan of statusDocument().
ControlState documentControls();

std::u16string utf16(std::string_view ascii);
std::string ascii(std::u16string_view text);

} // namespace kalvoro::test
