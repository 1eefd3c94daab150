#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/engine/conversions.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/preview_texts.h"

namespace quorlin {

// The key's settings beside the preview's picture, each declared once in
// kPreviewSettings with its label, kind, default and range. A front-end
// builds one control for each row, in the table's order, and reads them
// back into PreviewSettings; the rules of what they mean (which keyer
// shows which, what the pipeline is given) are here, not in any window.
// A new setting is a new name below, a row in the table and, where the
// pipeline takes it, a line in PreviewSettings::ToFullSize.
enum class PreviewSetting : std::uint8_t {
  kKeyColour,
  kKeyer,
  kTolerance,
  kAutoClips,
  kClipLow,
  kClipHigh,
  kSpill,
  kDespill,
  kFit,
};
inline constexpr std::size_t kPreviewSettingCount = 9;

// What a setting holds, and so the control a front-end makes for it.
enum class SettingKind : std::uint8_t {
  kColour,  // a colour value: the colour chooser
  kChoice,  // the index of one of `choices`: a drop-down list
  kText,    // text as typed, read by the keyer itself: an edit box
  kSwitch,  // 1 or 0: a check box that carries the label as its text
  kNumber,  // a whole number within `range`: a number box
};

// The keyer a setting tunes: its control is shown only while that keyer
// is chosen, so the other keyer's settings do not seem to do anything.
enum class SettingKeyer : std::uint8_t { kEither, kScreen, kWindow };

// One item of a choice, with the pipeline's value it stands for.
struct SettingChoice {
  std::string_view text;
  int value;
};

inline constexpr std::array<SettingChoice, 2> kPreviewKeyerChoices = {{
    {kPreviewScreenKeyerText, static_cast<int>(Keyer::kScreen)},
    {kPreviewWindowKeyerText, static_cast<int>(Keyer::kWindow)},
}};

inline constexpr std::array<SettingChoice, 4> kPreviewFitChoices = {{
    {kPreviewFitCoverText, static_cast<int>(FitMode::kCover)},
    {kPreviewFitContainText, static_cast<int>(FitMode::kContain)},
    {kPreviewFitStretchText, static_cast<int>(FitMode::kStretch)},
    {kPreviewFitTileText, static_cast<int>(FitMode::kTile)},
}};

struct SettingRange {
  int low = 0;
  int high = 0;
};

struct SettingProperty {
  PreviewSetting setting;
  SettingKind kind;
  std::string_view label;
  // A number's start, a choice's index, a switch's 1 or 0. The key colour
  // and the tolerance have none here: they start as the main window has
  // them.
  int default_value = 0;
  // The values a number accepts, which its box offers (RangeOf gives every
  // kind's).
  SettingRange range{};
  std::span<const SettingChoice> choices{};
  SettingKeyer keyer = SettingKeyer::kEither;
  // Taken from the user only while the automatic clips are off: disabled
  // while they are on, and not given to the pipeline then.
  bool set_by_hand = false;
};

// The settings in the order their controls stand, top to bottom.
inline constexpr std::array<SettingProperty, kPreviewSettingCount> kPreviewSettings = {{
    {PreviewSetting::kKeyColour, SettingKind::kColour, kPreviewKeyColourLabel},
    {PreviewSetting::kKeyer, SettingKind::kChoice, kPreviewKeyerLabel, 0, {}, kPreviewKeyerChoices},
    {PreviewSetting::kTolerance, SettingKind::kText, kPreviewToleranceLabel, 0, {}, {}, SettingKeyer::kWindow},
    {PreviewSetting::kAutoClips, SettingKind::kSwitch, kPreviewAutoClipsText, 1, {}, {}, SettingKeyer::kScreen},
    // The screen keyer's own starting values: clear at 10 %, opaque at
    // 90 %, all the spill removed.
    {PreviewSetting::kClipLow, SettingKind::kNumber, kPreviewClipLowLabel, 100, {0, 1000}, {}, SettingKeyer::kScreen,
     true},
    {PreviewSetting::kClipHigh, SettingKind::kNumber, kPreviewClipHighLabel, 900, {0, 1000}, {},
     SettingKeyer::kScreen, true},
    {PreviewSetting::kSpill, SettingKind::kNumber, kPreviewSpillLabel, 100, {0, 100}, {}, SettingKeyer::kScreen},
    {PreviewSetting::kDespill, SettingKind::kSwitch, kPreviewDespillText, 0},
    {PreviewSetting::kFit, SettingKind::kChoice, kPreviewFitLabel, 0, {}, kPreviewFitChoices},
}};

// The values a setting can hold: a number's range, a choice's indexes,
// 0 and 1 for a switch, 24-bit colours; nothing for text.
constexpr SettingRange RangeOf(const SettingProperty& property) {
  switch (property.kind) {
    case SettingKind::kColour:
      return {0, 0xFFFFFF};
    case SettingKind::kChoice:
      return {0, static_cast<int>(property.choices.size()) - 1};
    case SettingKind::kSwitch:
      return {0, 1};
    case SettingKind::kNumber:
      return property.range;
    case SettingKind::kText:
      break;
  }
  return {};
}

constexpr std::size_t IndexOf(PreviewSetting setting) { return static_cast<std::size_t>(setting); }
constexpr const SettingProperty& PropertyOf(PreviewSetting setting) { return kPreviewSettings[IndexOf(setting)]; }

// Each row stands at its setting's place, a choice has its items, and what
// a row starts at lies in its range.
constexpr bool IsWellFormed(const std::array<SettingProperty, kPreviewSettingCount>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const SettingProperty& row = table[i];
    const SettingRange range = RangeOf(row);
    if (IndexOf(row.setting) != i || row.label.empty() || range.low > range.high) return false;
    if ((row.kind == SettingKind::kChoice) == row.choices.empty()) return false;
    if (row.default_value < range.low || row.default_value > range.high) return false;
  }
  return true;
}
static_assert(IsWellFormed(kPreviewSettings));

// The number a box of `range` holds for the text typed into it: the
// leading digits, the nearest number in range when they lie outside it,
// the lowest when there are none (an emptied box, while the user types).
int NumberFromText(std::string_view text, SettingRange range);

// What the controls hold, one value for each setting, each within its
// range; starts at the table's defaults.
class PreviewSettings {
 public:
  explicit PreviewSettings(ColourValue key_colour = 0, std::string_view tolerance_utf8 = {});

  // A colour's value, a choice's index, a switch's 1 or 0, a number.
  int value(PreviewSetting setting) const { return values_[IndexOf(setting)]; }
  // Held within the setting's range.
  void set_value(PreviewSetting setting, int value);
  // A text setting's text, in UTF-8.
  const std::string& text(PreviewSetting setting) const { return texts_[IndexOf(setting)]; }
  void set_text(PreviewSetting setting, std::string utf8) { texts_[IndexOf(setting)] = std::move(utf8); }

  // Whether the control of `setting` is shown for the keyer chosen, and
  // whether it takes input.
  bool Shows(PreviewSetting setting) const;
  bool Enables(PreviewSetting setting) const;

  // What the full-size pipeline is given for these values.
  FullSizeSettings ToFullSize() const;

 private:
  // The pipeline's value of the item a choice holds.
  int chosen(PreviewSetting setting) const;

  std::array<int, kPreviewSettingCount> values_{};
  std::array<std::string, kPreviewSettingCount> texts_{};
};

// Whether a change of `setting` shows, hides, enables or disables other
// controls, so a front-end lays its controls out again.
bool DecidesOtherControls(PreviewSetting setting);

}  // namespace quorlin
