// SPDX-License-Identifier: MIT
// Where every control of the window stands, in twips, the unit the window was first drawn in.
#pragma once

#include "link/channels.h"

#include <QRect>
#include <QSize>

#include <span>

namespace layout {

/// The window's title, which also names it to screen readers and to whoever looks for it on a desktop.
constexpr const char* kWindowTitle = "Kalvoro HTTP";

constexpr int kTwipsPerPixel = 15;

struct Twips {
  int left;
  int top;
  int width;
  int height;
};

constexpr QRect pixels(const Twips& t) {
  return {t.left / kTwipsPerPixel, t.top / kTwipsPerPixel, t.width / kTwipsPerPixel, t.height / kTwipsPerPixel};
}

constexpr Twips kClientArea{0, 0, 9960, 7890};
// The tables were drawn for a small 8-point face; larger text would crowd the grids.
constexpr int kFontPointSize = 8;

enum FrameIndex { DigitalInputs, Settings, Pwm, Outputs, AnalogInputs, FrameCount };

struct FrameSpec {
  const char* name;
  const char* caption;
  Twips geometry;
};
constexpr FrameSpec kFrames[FrameCount] = {
    {"digitalInFrame", "Digital Inputs", {120, 120, 3975, 3495}},
    {"Frame1", "Settings", {4200, 120, 5655, 1695}},
    {"pwmFrame", "PWM", {7320, 1920, 2535, 1695}},
    {"Frame3", "Outputs", {120, 3720, 5775, 3495}},
    {"Frame2", "Analog Inputs", {6000, 3720, 3855, 3495}},
};

// The channel grids: a header row, then eight rows of channels, each a number and one column per field.
constexpr int kGridRows = 8;
constexpr int kHeaderTop = 240;
constexpr int kFirstRowTop = 600;
constexpr int kRowPitch = 360;
constexpr int kRowHeight = 255;
constexpr int kNumberWidth = 255;

/// The column of one field of the channel group, in the order of the group's fields.
struct Column {
  const char* header;
  int headerLeft;
  int headerWidth;
  int left;
  int width;
};

constexpr Column kDigitalInputColumns[] = {
    {"Name", 360, 975, 360, 975},
    {"Value", 1560, 855, 1560, 975},
    {"Count", 2880, 615, 2760, 975},
};
constexpr Column kAnalogInputColumns[] = {
    {"Name", 360, 975, 360, 975},
    {"Value", 1560, 855, 1560, 975},
    {"Measure", 2880, 615, 2760, 975},
};
constexpr Column kLowOutputColumns[] = {
    {"Name", 360, 975, 360, 975},
    {"Value", 1560, 855, 1920, kRowHeight},
};
constexpr Column kHighOutputColumns[] = {
    {"Name", 3360, 975, 3360, 975},
    {"Value", 4560, 855, 4920, kRowHeight},
};

/// How the window calls the controls of a channel group: its prefix, then the field's element and the
/// channel's number ("diName1"); what a screen reader calls one channel ("digital input 1"); and, for a
/// group whose boxes are named as the module names their channels, a box's name while it has given none.
struct ChannelControls {
  const char* prefix;
  const char* kind;
  const char* unnamedBox;
};
constexpr ChannelControls kDigitalInputControls{"di", "digital input", nullptr};
constexpr ChannelControls kAnalogInputControls{"ai", "analog input", nullptr};
constexpr ChannelControls kOutputControls{"do", "output", "Output "};
constexpr ChannelControls kPwmControls{"pwm", "PWM", "PWM"};

/// A grid of channels: columns in the order of the group's fields.
struct Grid {
  FrameIndex frame;
  const kalvoro::ChannelGroup& group;
  const ChannelControls& controls;
  int firstChannel;
  int numberLeft;
  std::span<const Column> columns;
};
constexpr Grid kDigitalInputGrid{DigitalInputs, kalvoro::kDigitalInputGroup, kDigitalInputControls, 1,
                                 120,           kDigitalInputColumns};
constexpr Grid kAnalogInputGrid{AnalogInputs, kalvoro::kAnalogInputGroup, kAnalogInputControls, 1,
                                120,          kAnalogInputColumns};
constexpr Grid kLowOutputGrid{Outputs, kalvoro::kOutputGroup, kOutputControls, 1, 120, kLowOutputColumns};
constexpr Grid kHighOutputGrid{Outputs, kalvoro::kOutputGroup, kOutputControls, 9, 2880, kHighOutputColumns};
constexpr Grid kGrids[] = {kDigitalInputGrid, kAnalogInputGrid, kLowOutputGrid, kHighOutputGrid};

/// A caption beside a text box.
struct BoxRow {
  const char* caption;
  Twips captionGeometry;
  Twips boxGeometry;
};
/// A setting's box has a name of its own; its caption has none. The caption's '&' marks the access key
/// that puts the focus in the box.
struct SettingRow {
  const char* box;
  BoxRow row;
};
constexpr SettingRow kSettingRows[] = {
    {"ipTextBox", {"&IP", {120, 360, 735, 255}, {960, 360, 2175, 285}}},
    {"portTextBox", {"&Port", {120, 720, 735, 255}, {960, 720, 2175, 285}}},
    {"passwordTextBox", {"Pass&word", {120, 1080, 735, 255}, {960, 1080, 2175, 285}}},
};
/// One row per PWM channel, in channel order: the caption shows the module's name for the channel.
constexpr BoxRow kPwmRows[] = {
    {"PWM1", {240, 240, 735, 255}, {1080, 240, 1215, 285}},
    {"PWM2", {240, 720, 735, 255}, {1080, 720, 1215, 285}},
};
static_assert(std::size(kPwmRows) == kalvoro::kPwmGroup.channels);

constexpr Twips kPicture{3240, 360, 2175, 495};
constexpr QSize kLogoSize{135, 27};
constexpr Twips kRefreshButton{3360, 1080, 2055, 495};
constexpr Twips kUpdateButton{240, 1200, 2055, 375};
constexpr Twips kStatusLabel{120, 7440, 9615, 255};

} // namespace layout
