// SPDX-License-Identifier: MIT
// Status documents with known contents, the module's state each one gives, and the settings and
// answers of exchanges as the link's tests write them.
#pragma once

#include "link/exchange.h"
#include "link/module_state.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro {

/// Failures print every field the scan read, by element: DigitalInput1.Name="Door".
void PrintTo(const ModuleState& state, std::ostream* out);
void PrintTo(const Failure& failure, std::ostream* out);

} // namespace kalvoro

namespace kalvoro::test {

inline const std::vector<std::string_view> kScanOrder = {"DigitalInput", "AnalogInput", "Output", "PWM"};

/// One channel element with its fields, e.g. <Output5><Name>Output 5</Name><Value>0</Value></Output5>.
std::string channelXml(std::string_view group, int n);

/// A whole document with every channel's fields known, its groups in the given order.
std::string statusDocument(const std::vector<std::string_view>& groupOrder = kScanOrder);

/// What the scan of statusDocument() reads.
ModuleState documentState();

/// What a scan of statusDocument() that stops at the field `field` of channel n of `group` has read:
/// every field before it, none from it on.
ModuleState documentStateUpTo(std::string_view group, int n, std::string_view field);

/// The settings boxes as a test fills them: the factory settings unless it changes them.
struct TypedSettings {
  std::u16string address = u"127.0.0.1";
  std::u16string port = u"7171";
  std::u16string password = u"admin";
  Settings typed() const { return {address, port, password}; }
};

/// The request with the settings, within limits short enough for tests.
Answer requested(const TypedSettings& settings, std::u16string_view param = {});

/// The document an answer carries, or the empty text for a failure.
std::u16string documentOf(const Answer& answer);
/// Why an answer is a failure, or nothing for a document.
std::optional<Failure> failureOf(const Answer& answer);

std::u16string utf16(std::string_view ascii);
std::string ascii(std::u16string_view text);

} // namespace kalvoro::test
