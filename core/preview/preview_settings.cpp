#include "core/preview/preview_settings.h"

#include <algorithm>

#include "core/text/gbk_text.h"

namespace quorlin {

int NumberFromText(std::string_view text, SettingRange range) {
  // A box that takes digits only can still be empty or hold more than its
  // range while the user types; the count stops growing long before an int
  // could overflow.
  long long value = 0;
  bool any = false;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') break;
    value = std::min(value * 10 + (digit - '0'), 1000000LL);
    any = true;
  }
  if (!any) return range.low;
  return static_cast<int>(std::clamp<long long>(value, range.low, range.high));
}

PreviewSettings::PreviewSettings(ColourValue key_colour, std::string_view tolerance_utf8) {
  for (const SettingProperty& property : kPreviewSettings) values_[IndexOf(property.setting)] = property.default_value;
  set_value(PreviewSetting::kKeyColour, key_colour);
  set_text(PreviewSetting::kTolerance, std::string(tolerance_utf8));
}

void PreviewSettings::set_value(PreviewSetting setting, int value) {
  const SettingRange range = RangeOf(PropertyOf(setting));
  values_[IndexOf(setting)] = std::clamp(value, range.low, std::max(range.low, range.high));
}

int PreviewSettings::chosen(PreviewSetting setting) const {
  return PropertyOf(setting).choices[static_cast<std::size_t>(value(setting))].value;
}

bool PreviewSettings::Enables(PreviewSetting setting) const {
  const SettingProperty& property = PropertyOf(setting);
  if (property.automatic_by && value(*property.automatic_by) != 0) return false;
  const auto keyer = static_cast<Keyer>(chosen(PreviewSetting::kKeyer));
  switch (property.keyer) {
    case SettingKeyer::kScreen:
      return keyer == Keyer::kScreen;
    case SettingKeyer::kWindow:
      return keyer == Keyer::kWindow;
    case SettingKeyer::kEither:
      break;
  }
  return true;
}

bool DecidesOtherControls(PreviewSetting setting) {
  return setting == PreviewSetting::kKeyer || setting == PreviewSetting::kAutoClips ||
         setting == PreviewSetting::kAutoKey;
}

FullSizeSettings PreviewSettings::ToFullSize() const {
  FullSizeSettings settings;
  settings.keyer = static_cast<Keyer>(chosen(PreviewSetting::kKeyer));
  settings.key_colour = value(PreviewSetting::kKeyColour);
  settings.auto_key = value(PreviewSetting::kAutoKey) != 0;
  // The window rule reads the tolerance as the main window's edit box
  // gives it, in GBK.
  settings.tolerance_text_gbk = GbkFromUtf8(text(PreviewSetting::kTolerance));
  // With the automatic clips the screen keyer finds its own. The boxes
  // count in percent and the keyer in thousandths, as quorlin-cli maps its
  // --clip-low and --clip-high.
  if (value(PreviewSetting::kAutoClips) == 0) {
    settings.screen.clip_low = value(PreviewSetting::kClipLow) * 10;
    settings.screen.clip_high = value(PreviewSetting::kClipHigh) * 10;
  }
  settings.screen.spill = value(PreviewSetting::kSpill);
  settings.screen.keep_shadow = value(PreviewSetting::kShadow) != 0;
  settings.screen.reflections = value(PreviewSetting::kReflections) != 0;
  settings.despill = value(PreviewSetting::kDespill) != 0;
  settings.fit = static_cast<FitMode>(chosen(PreviewSetting::kFit));
  return settings;
}

}  // namespace quorlin
