#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  kAutoKey,
  kKeyer,
  kTolerance,
  kAutoClips,
  kClipLow,
  kClipHigh,
  kSpill,
  kShadow,
  kReflections,
  kDespill,
  kFit,
};
inline constexpr std::size_t kPreviewSettingCount = 12;

// What a setting holds, and so the control a front-end makes for it.
enum class SettingKind : std::uint8_t {
  kColour,  // a colour value: the colour chooser
  kChoice,  // the index of one of `choices`: a drop-down list
  kText,    // text as typed, read by the keyer itself: an edit box
  kSwitch,  // 1 or 0: a check box that carries the label as its text
  kNumber,  // a whole number within `range`: a number box
};

// The keyer a setting tunes: its control takes input only while that keyer
// is chosen, so the other keyer's settings do not seem to do anything. It
// stays where it is, so nothing moves when the keyer changes.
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
  // What the control does, in one line, shown when the pointer rests on it.
  std::string_view tooltip;
  // A number's start, a choice's index, a switch's 1 or 0. The key colour
  // and the tolerance have none here: they start as the main window has
  // them.
  int default_value = 0;
  // The values a number accepts, which its box offers (RangeOf gives every
  // kind's).
  SettingRange range{};
  std::span<const SettingChoice> choices{};
  SettingKeyer keyer = SettingKeyer::kEither;
  // The switch that, while on, sets this value itself: the control is
  // disabled then, and its value not given to the pipeline.
  std::optional<PreviewSetting> automatic_by{};
};

// The settings in the order their controls stand, top to bottom. The
// numbers count in percent, as quorlin-cli's options do.
inline constexpr std::array<SettingProperty, kPreviewSettingCount> kPreviewSettings = {{
    {PreviewSetting::kKeyColour, SettingKind::kColour, kPreviewKeyColourLabel, kPreviewKeyColourTip, 0, {}, {},
     SettingKeyer::kEither, PreviewSetting::kAutoKey},
    // The backdrop's colour read from the photo's border, as quorlin-cli's
    // "-k auto": a green screen keys without the user knowing its colour.
    {PreviewSetting::kAutoKey, SettingKind::kSwitch, kPreviewAutoKeyText, kPreviewAutoKeyTip, 1},
    {PreviewSetting::kKeyer, SettingKind::kChoice, kPreviewKeyerLabel, kPreviewKeyerTip, 0, {}, kPreviewKeyerChoices},
    {PreviewSetting::kTolerance, SettingKind::kText, kPreviewToleranceLabel, kPreviewToleranceTip, 0, {}, {},
     SettingKeyer::kWindow},
    {PreviewSetting::kAutoClips, SettingKind::kSwitch, kPreviewAutoClipsText, kPreviewAutoClipsTip, 1, {}, {},
     SettingKeyer::kScreen},
    // The screen keyer's own starting values: clear at 10 %, opaque at
    // 90 %, all the spill removed.
    {PreviewSetting::kClipLow, SettingKind::kNumber, kPreviewClipLowLabel, kPreviewClipLowTip, 10, {0, 100}, {},
     SettingKeyer::kScreen, PreviewSetting::kAutoClips},
    {PreviewSetting::kClipHigh, SettingKind::kNumber, kPreviewClipHighLabel, kPreviewClipHighTip, 90, {0, 100}, {},
     SettingKeyer::kScreen, PreviewSetting::kAutoClips},
    {PreviewSetting::kSpill, SettingKind::kNumber, kPreviewSpillLabel, kPreviewSpillTip, 100, {0, 100}, {},
     SettingKeyer::kScreen},
    // Off, as quorlin-cli's composites and cut-outs start.
    {PreviewSetting::kShadow, SettingKind::kSwitch, kPreviewShadowText, kPreviewShadowTip, 0, {}, {},
     SettingKeyer::kScreen},
    {PreviewSetting::kReflections, SettingKind::kSwitch, kPreviewReflectionsText, kPreviewReflectionsTip, 0, {}, {},
     SettingKeyer::kScreen},
    {PreviewSetting::kDespill, SettingKind::kSwitch, kPreviewDespillText, kPreviewDespillTip, 0},
    {PreviewSetting::kFit, SettingKind::kChoice, kPreviewFitLabel, kPreviewFitTip, 0, {}, kPreviewFitChoices},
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

// Each row stands at its setting's place with a label and a tooltip, a
// choice has its items, what a row starts at lies in its range, and what
// sets a value automatically is a switch.
constexpr bool IsWellFormed(const std::array<SettingProperty, kPreviewSettingCount>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const SettingProperty& row = table[i];
    const SettingRange range = RangeOf(row);
    if (IndexOf(row.setting) != i || row.label.empty() || row.tooltip.empty() || range.low > range.high) return false;
    if ((row.kind == SettingKind::kChoice) == row.choices.empty()) return false;
    if (row.default_value < range.low || row.default_value > range.high) return false;
    if (row.automatic_by && table[IndexOf(*row.automatic_by)].kind != SettingKind::kSwitch) return false;
  }
  return true;
}
static_assert(IsWellFormed(kPreviewSettings));

// Whether a control of `kind` that has the focus keeps `key` for its own
// typing: an edit box every key (a tolerance may hold any character), a
// number box the digits; with Ctrl held nothing is typed, so Ctrl+0 fits
// the picture from any box. Any other control leaves the window's view
// keys (digits, + and -, and the looks' letters, as both window systems
// report them) to the window.
constexpr bool TypesKey(SettingKind kind, int key, bool control = false) {
  if (control) return false;
  if (kind == SettingKind::kText) return true;
  if (kind == SettingKind::kNumber) return key >= '0' && key <= '9';
  return false;
}

// The number a box of `range` holds for the text typed into it: the
// leading digits, the nearest number in range when they lie outside it,
// the lowest when there are none (an emptied box, while the user types).
int NumberFromText(std::string_view text, SettingRange range);

// What the controls hold, one value for each setting, each within its
// range; starts at the table's defaults. The main window keeps one for the
// session, so what the user set in the preview lasts when it is closed and
// opened again, and the full-size exports key with it too.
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

  // Whether the control of `setting` takes input: its keyer is the one
  // chosen, and no automatic switch sets its value.
  bool Enables(PreviewSetting setting) const;

  // What the full-size pipeline is given for these values.
  FullSizeSettings ToFullSize() const;

 private:
  // The pipeline's value of the item a choice holds.
  int chosen(PreviewSetting setting) const;

  std::array<int, kPreviewSettingCount> values_{};
  std::array<std::string, kPreviewSettingCount> texts_{};
};

// Whether a change of `setting` enables or disables other controls, so a
// front-end updates them.
bool DecidesOtherControls(PreviewSetting setting);

}  // namespace quorlin
