// The preview's settings as the table declares them: what a new window
// gives the pipeline, how typed numbers and out-of-range values are held,
// which keyer and which automatic switch lock which control, and what the
// pipeline is given.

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
  // The key starts found from the photo's border, as quorlin-cli's -k auto:
  // the main window's pure blue would leave a green screen unkeyed.
  EXPECT_TRUE(settings.auto_key);
  EXPECT_EQ(settings.tolerance_text_gbk, "40");
  // The clips start automatic: the screen keyer finds its own.
  EXPECT_FALSE(settings.screen.clip_low.has_value());
  EXPECT_FALSE(settings.screen.clip_high.has_value());
  EXPECT_EQ(settings.screen.spill, 100);
  EXPECT_FALSE(settings.despill);
  EXPECT_FALSE(settings.screen.keep_shadow || settings.screen.reflections) << "as quorlin-cli starts";
  EXPECT_EQ(settings.fit, FitMode::kCover);

  // Set by hand, they start at 10 % and 90 %, given to the keyer in
  // thousandths as quorlin-cli gives its percent.
  PreviewSettings by_hand = start;
  by_hand.set_value(PreviewSetting::kAutoClips, 0);
  EXPECT_EQ(by_hand.value(PreviewSetting::kClipLow), 10);
  EXPECT_EQ(by_hand.ToFullSize().screen.clip_low, 100);
  EXPECT_EQ(by_hand.ToFullSize().screen.clip_high, 900);
  by_hand.set_value(PreviewSetting::kClipHigh, 100);
  EXPECT_EQ(by_hand.ToFullSize().screen.clip_high, 1000);
  by_hand.set_value(PreviewSetting::kAutoKey, 0);
  EXPECT_FALSE(by_hand.ToFullSize().auto_key);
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
  values.set_value(PreviewSetting::kShadow, 1);
  values.set_value(PreviewSetting::kReflections, 1);
  EXPECT_TRUE(values.ToFullSize().screen.keep_shadow);
  EXPECT_TRUE(values.ToFullSize().screen.reflections);
}

TEST(PreviewSettingsTest, ValuesAreHeldWithinTheirRanges) {
  struct Case {
    PreviewSetting setting;
    int given, held;
  };
  const Case cases[] = {
      {PreviewSetting::kSpill, 150, 100},    {PreviewSetting::kClipLow, -5, 0},
      {PreviewSetting::kClipHigh, 101, 100}, {PreviewSetting::kFit, 7, 3},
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

// Nothing is hidden or moved when the keyer changes: the other keyer's
// controls are disabled, as are the values an automatic switch sets.
TEST(PreviewSettingsTest, EachKeyerEnablesItsOwnControlsAndAutomaticSwitchesLockTheirs) {
  PreviewSettings values;
  const auto enabled = [&values](std::initializer_list<PreviewSetting> settings) {
    std::string which;
    for (PreviewSetting setting : settings) which += values.Enables(setting) ? '1' : '0';
    return which;
  };
  using S = PreviewSetting;
  const std::initializer_list<PreviewSetting> all = {S::kKeyColour, S::kAutoKey, S::kKeyer,  S::kTolerance, S::kAutoClips,
                                                     S::kClipLow,   S::kClipHigh, S::kSpill, S::kDespill,   S::kFit};
  EXPECT_EQ(enabled(all), "0110100111");
  values.set_value(S::kAutoKey, 0);
  values.set_value(S::kAutoClips, 0);
  EXPECT_EQ(enabled(all), "1110111111");
  values.set_value(S::kKeyer, 1);
  EXPECT_EQ(enabled(all), "1111000011");
}

TEST(PreviewSettingsTest, TextBoxesKeepTheirTypingAndLeaveTheViewKeys) {
  struct Case {
    SettingKind kind;
    int key;
    bool typed;
    bool control = false;
  };
  for (const Case& c : {Case{SettingKind::kText, 'A', true}, Case{SettingKind::kText, '1', true},
                        Case{SettingKind::kNumber, '0', true}, Case{SettingKind::kNumber, 'X', false},
                        Case{SettingKind::kChoice, 'C', false}, Case{SettingKind::kChoice, '1', false},
                        Case{SettingKind::kSwitch, 'A', false}, Case{SettingKind::kText, '-', true},
                        Case{SettingKind::kNumber, '0', false, true}, Case{SettingKind::kText, '0', false, true}})
    EXPECT_EQ(TypesKey(c.kind, c.key, c.control), c.typed) << static_cast<int>(c.kind) << " " << c.key;
}

// A front-end updates its controls only after the changes that
// DecidesOtherControls names; any other setting on which a control's
// state depends would leave that control stale.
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
        differs = differs || before.Enables(other.setting) != after.Enables(other.setting);
      if (differs) {
        EXPECT_TRUE(DecidesOtherControls(changed.setting)) << static_cast<int>(changed.setting);
      }
    }
  }
}

}  // namespace
}  // namespace quorlin
