// The preview's settings as the table declares them: what a new window
// gives the pipeline, how typed numbers and out-of-range values are held,
// which keyer shows which control, and what the pipeline is given.

#include <gtest/gtest.h>

#include <string>

#include "core/preview/preview_settings.h"

namespace quorlin {
namespace {

TEST(PreviewSettingsTest, ANewWindowKeysAsThePipelinesDefaultsWithTheMainWindowsKey) {
  const PreviewSettings start(0x00FF00, "40");
  const FullSizeSettings settings = start.ToFullSize();
  EXPECT_EQ(settings.keyer, Keyer::kScreen);
  EXPECT_EQ(settings.key_colour, 0x00FF00);
  EXPECT_EQ(settings.tolerance_text_gbk, "40");
  // The clips start automatic: the screen keyer finds its own.
  EXPECT_FALSE(settings.screen.clip_low.has_value());
  EXPECT_FALSE(settings.screen.clip_high.has_value());
  EXPECT_EQ(settings.screen.spill, 100);
  EXPECT_FALSE(settings.despill);
  EXPECT_EQ(settings.fit, FitMode::kCover);

  // Set by hand, they start at 10 % and 90 %.
  PreviewSettings by_hand = start;
  by_hand.set_value(PreviewSetting::kAutoClips, 0);
  EXPECT_EQ(by_hand.ToFullSize().screen.clip_low, 100);
  EXPECT_EQ(by_hand.ToFullSize().screen.clip_high, 900);
}

TEST(PreviewSettingsTest, ChoicesBecomeThePipelinesValues) {
  PreviewSettings values;
  values.set_value(PreviewSetting::kKeyer, 1);
  EXPECT_EQ(values.ToFullSize().keyer, Keyer::kWindow);
  const FitMode fits[] = {FitMode::kCover, FitMode::kContain, FitMode::kStretch, FitMode::kTile};
  for (int index = 0; index < 4; ++index) {
    values.set_value(PreviewSetting::kFit, index);
    EXPECT_EQ(values.ToFullSize().fit, fits[index]) << index;
  }
  values.set_value(PreviewSetting::kDespill, 1);
  values.set_value(PreviewSetting::kSpill, 30);
  EXPECT_TRUE(values.ToFullSize().despill);
  EXPECT_EQ(values.ToFullSize().screen.spill, 30);
}

TEST(PreviewSettingsTest, ValuesAreHeldWithinTheirRanges) {
  struct Case {
    PreviewSetting setting;
    int given, held;
  };
  const Case cases[] = {
      {PreviewSetting::kSpill, 150, 100},    {PreviewSetting::kClipLow, -5, 0},
      {PreviewSetting::kClipHigh, 1001, 1000}, {PreviewSetting::kFit, 7, 3},
      {PreviewSetting::kFit, -1, 0},          // no item chosen: the first
      {PreviewSetting::kKeyer, 2, 1},         {PreviewSetting::kDespill, 2, 1},
      {PreviewSetting::kKeyColour, 0x1FFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    PreviewSettings values;
    values.set_value(c.setting, c.given);
    EXPECT_EQ(values.value(c.setting), c.held) << static_cast<int>(c.setting) << " given " << c.given;
  }
}

TEST(PreviewSettingsTest, TypedNumbersTakeTheirLeadingDigitsWithinTheRange) {
  struct Case {
    const char* text;
    SettingRange range;
    int number;
  };
  const Case cases[] = {
      {"250", {0, 1000}, 250},  {"007", {0, 1000}, 7},    {"1500", {0, 1000}, 1000},
      {"12a5", {0, 1000}, 12},  {"", {0, 1000}, 0},       {"x", {10, 20}, 10},  // emptied while typing
      {"5", {10, 20}, 10},      {"99999999999999999999", {0, 100}, 100},         // no overflow
      {"-3", {0, 100}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberFromText(c.text, c.range), c.number) << '"' << c.text << '"';
}

TEST(PreviewSettingsTest, EachKeyerShowsItsOwnControlsAndAutomaticClipsLockTheirs) {
  PreviewSettings values;
  const auto shown = [&values](PreviewSetting setting) { return values.Shows(setting); };
  EXPECT_FALSE(shown(PreviewSetting::kTolerance));
  for (PreviewSetting setting : {PreviewSetting::kAutoClips, PreviewSetting::kClipLow, PreviewSetting::kClipHigh,
                                 PreviewSetting::kSpill, PreviewSetting::kKeyColour, PreviewSetting::kDespill,
                                 PreviewSetting::kFit})
    EXPECT_TRUE(shown(setting)) << static_cast<int>(setting);
  EXPECT_FALSE(values.Enables(PreviewSetting::kClipLow));
  EXPECT_FALSE(values.Enables(PreviewSetting::kClipHigh));
  EXPECT_TRUE(values.Enables(PreviewSetting::kSpill));
  values.set_value(PreviewSetting::kAutoClips, 0);
  EXPECT_TRUE(values.Enables(PreviewSetting::kClipLow));

  values.set_value(PreviewSetting::kKeyer, 1);
  EXPECT_TRUE(shown(PreviewSetting::kTolerance));
  for (PreviewSetting setting : {PreviewSetting::kAutoClips, PreviewSetting::kClipLow, PreviewSetting::kSpill})
    EXPECT_FALSE(shown(setting)) << static_cast<int>(setting);
  EXPECT_TRUE(shown(PreviewSetting::kDespill));
}

// A front-end lays its controls out again only after the changes that
// DecidesOtherControls names; any other setting on which a control's
// showing depends would leave that control stale.
TEST(PreviewSettingsTest, EverySettingThatShowsOrLocksAnotherIsNamedAsDecidingIt) {
  for (const SettingProperty& changed : kPreviewSettings) {
    if (changed.kind == SettingKind::kText) continue;
    const SettingRange range = RangeOf(changed);
    for (int value : {range.low, range.high}) {
      const PreviewSettings before;
      PreviewSettings after = before;
      after.set_value(changed.setting, value);
      bool differs = false;
      for (const SettingProperty& other : kPreviewSettings)
        differs = differs || before.Shows(other.setting) != after.Shows(other.setting) ||
                  before.Enables(other.setting) != after.Enables(other.setting);
      if (differs) {
        EXPECT_TRUE(DecidesOtherControls(changed.setting)) << static_cast<int>(changed.setting);
      }
    }
  }
}

}  // namespace
}  // namespace quorlin
