/*
 * Turns the argument strings into a ParsedCommandLine. ParseCommandLine walks the arguments and
 * finds each option in the option table by its short or long name. It collects the option's value
 * and hands both to Apply, which checks the value and stores it either in Settings or, for
 * main-picture options, in a MainPictureOptions record. Once every argument is read, cross-option
 * rules refuse combinations that would do nothing or contradict each other, naming the option as
 * it was spelled. Only then are the main-picture options resolved against the preset into a
 * request kept in the settings; any refusal returns at once as a kUsageError.
 */
#include "frontends/cli/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "core/listing/listing_presets.h"
#include "core/text/gbk_text.h"
#include "frontends/cli/option_table.h"

namespace quorlin::cli {
namespace {

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : OptionTable())
    if (option.short_name == name) return &option;
  return nullptr;
}

// Entries without a long name are skipped, so "--=x" gives an empty name that matches nothing and
// is refused as an unknown option.
const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : OptionTable())
    if (!option.long_name.empty() && option.long_name == name) return &option;
  return nullptr;
}

// The short form is preferred, so an option with both spellings is named by its short one in
// messages even when it was typed in its long form.
std::string Spelling(const OptionSpec& option) {
  if (option.short_name != '\0') return std::string("-") + option.short_name;
  return "--" + std::string(option.long_name);
}

// A whole decimal number within [low, high].
std::optional<int> ParseCount(const std::string& text, int low, int high) {
  // from_chars accepts a leading minus but no plus sign or spaces, and the stop check refuses
  // trailing text. "4x" fails, "007" gives 7 and "-3" fails only by range. An overflow reports an
  // error and is refused.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// "WxH" (or "WXH"), each side within the canvas's limits.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseCanvas(const std::string& text) {
  // The split is at the first x or X, so "800x600x2" leaves "600x2" as the height, which
  // ParseCount refuses.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto width = ParseCount(text.substr(0, x), kMinCanvasSide, kMaxCanvasSide);
  const auto height = ParseCount(text.substr(x + 1), kMinCanvasSide, kMaxCanvasSide);
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

// A whole number of bytes, with K for thousands or M for millions: at least
// 1, at most a terabyte.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
  // At most one suffix is taken off. "2M" gives unit 1000000 and digits "2", so the result is
  // 2000000. A bare "K" leaves no digits and is refused.
  std::uint64_t unit = 1;
  std::string digits = text;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1000;
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1000 * 1000;
  if (unit != 1) digits.pop_back();
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // Comparing the value against the terabyte divided by the unit keeps value times unit within a
  // terabyte, so the product cannot overflow. With M, 1000001 is refused.
  constexpr std::uint64_t kTerabyte = std::uint64_t{1000} * 1000 * 1000 * 1000;
  if (digits.empty() || error != std::errc() || stop != end || value < 1 || value > kTerabyte / unit)
    return std::nullopt;
  return value * unit;
}

// The main picture's options as given, laid over the preset's when the
// whole command line has been read.
struct MainPictureOptions {
  // Each unset field means the preset's value is used. A canvas or a preset is what makes main
  // pictures at all.
  std::optional<std::pair<std::int32_t, std::int32_t>> canvas;
  // Null unless --preset named a known preset.
  const ListingPreset* preset = nullptr;
  std::optional<int> fill;
  std::optional<ProductAlign> align;
  std::optional<int> margin;
  std::optional<std::array<std::uint8_t, 3>> background;
  std::optional<std::uint64_t> max_size;
};

// Applies one option with its value (empty for a switch). Returns an error
// message, or nothing when the option is fine.
std::optional<std::string> Apply(const OptionSpec& option, const std::string& value, ParsedCommandLine& parsed,
                                 MainPictureOptions& main) {
  // Each case either stores its value or returns a message without storing anything. A later
  // occurrence of an option overwrites an earlier one, so the last one given wins.
  Settings& s = parsed.settings;
  switch (option.id) {
    case OptionId::kScene: s.scene = value; break;
    case OptionId::kKeyer:
      if (value == "screen") {
        s.keyer = Keyer::kScreen;
      } else if (value == "window") {
        s.keyer = Keyer::kWindow;
      } else {
        return "--keyer takes screen or window, not '" + value + "'";
      }
      break;
    case OptionId::kKey:
      // auto and a colour each clear the other, so only the last -k given counts.
      if (value == "auto") {
        s.auto_key = true;
        s.key_colour.reset();
      } else if (const auto colour = ParseKeyColour(value)) {
        s.auto_key = false;
        s.key_colour = *colour;
      } else {
        return "-k takes #RRGGBB, RRGGBB or auto, not '" + value + "'";
      }
      break;
    case OptionId::kClipLow:
      if (const auto n = ParseCount(value, 0, 99)) {
        s.clip_low = *n;
      } else {
        return "--clip-low takes a whole number from 0 to 99, not '" + value + "'";
      }
      break;
    case OptionId::kClipHigh:
      if (const auto n = ParseCount(value, 1, 100)) {
        s.clip_high = *n;
      } else {
        return "--clip-high takes a whole number from 1 to 100, not '" + value + "'";
      }
      break;
    case OptionId::kSpill:
      if (const auto n = ParseCount(value, 0, 100)) {
        s.spill = *n;
      } else {
        return "--spill takes a whole number from 0 to 100, not '" + value + "'";
      }
      break;
    case OptionId::kTolerance:
      // The window keys nothing for a text without a number; on a command
      // line that is a typing mistake, refused before any picture is read.
      // Whatever reads as a number there is accepted here alike.
      if (!TextHasNumber(GbkFromUtf8(value))) return "-t takes a number, not '" + value + "'";
      s.tolerance_utf8 = value;
      break;
    case OptionId::kFit:
      if (const auto mode = FitModeFromName(value)) {
        s.fit = *mode;
      } else {
        return "--fit takes cover, contain, stretch or tile, not '" + value + "'";
      }
      break;
    case OptionId::kSoft:
      if (const auto n = ParseCount(value, 0, 255)) {
        s.softness = *n;
      } else {
        return "--soft takes a whole number from 0 to 255, not '" + value + "'";
      }
      break;
    case OptionId::kNoRefine: s.refine = false; break;
    case OptionId::kReflections: s.reflections = true; break;
    case OptionId::kShadow:
      // Only a --shadow spelled on the command line sets this; for main pictures an unspelled
      // --shadow becomes keep later, after all arguments are read.
      if (value == "keep" || value == "remove") {
        s.keep_shadow = value == "keep";
      } else {
        return "--shadow takes keep or remove, not '" + value + "'";
      }
      break;
    case OptionId::kShadowStrength:
      if (const auto n = ParseCount(value, 0, 100)) {
        s.shadow_strength = *n;
      } else {
        return "--shadow-strength takes a whole number from 0 to 100, not '" + value + "'";
      }
      break;
    case OptionId::kDespill: s.despill = true; break;
    case OptionId::kMask: s.mask = true; break;
    case OptionId::kCutout: s.cutout = true; break;
    case OptionId::kCanvas:
      if (const auto canvas = ParseCanvas(value)) {
        main.canvas = *canvas;
      } else {
        return "--canvas takes WxH, each side " + std::to_string(kMinCanvasSide) + " to " +
               std::to_string(kMaxCanvasSide) + " pixels, not '" + value + "'";
      }
      break;
    case OptionId::kPreset:
      main.preset = FindListingPreset(value);
      if (main.preset == nullptr) return "no preset '" + value + "' (--list-presets shows them)";
      break;
    case OptionId::kFill:
      if (const auto n = ParseCount(value, 1, 100)) {
        main.fill = *n;
      } else {
        return "--fill takes a whole number from 1 to 100, not '" + value + "'";
      }
      break;
    case OptionId::kAlign:
      if (value == "centre" || value == "center") {
        main.align = ProductAlign::kCentre;
      } else if (value == "bottom") {
        main.align = ProductAlign::kBottom;
      } else {
        return "--align takes centre or bottom, not '" + value + "'";
      }
      break;
    case OptionId::kMargin:
      if (const auto n = ParseCount(value, 0, 99)) {
        main.margin = *n;
      } else {
        return "--margin takes a whole number from 0 to 99, not '" + value + "'";
      }
      break;
    case OptionId::kBackground:
      // white is stored directly; a colour goes through BackgroundOf from the red-low colour
      // value.
      if (value == "white") {
        main.background = {255, 255, 255};
      } else if (const auto colour = ParseKeyColour(value)) {
        main.background = BackgroundOf(*colour);
      } else {
        return "--background takes white, #RRGGBB or RRGGBB, not '" + value + "'";
      }
      break;
    case OptionId::kQuality:
      if (const auto n = ParseCount(value, 1, 100)) {
        s.quality = *n;
      } else {
        return "--quality takes a whole number from 1 to 100, not '" + value + "'";
      }
      break;
    case OptionId::kMaxSize:
      if (const auto bytes = ParseSize(value)) {
        main.max_size = *bytes;
      } else {
        return "--max-size takes a number of bytes with K or M after it (2M), not '" + value + "'";
      }
      break;
    case OptionId::kCheck: s.check = true; break;
    case OptionId::kCheckOnly: s.check_only = true; break;
    case OptionId::kListPresets:
      // Help, list-presets and version rank regardless of their order. Help always wins,
      // list-presets replaces anything but help, and version replaces only a plain run. For
      // example, "--version --list-presets" lists presets.
      if (parsed.action != ParsedCommandLine::Action::kHelp) parsed.action = ParsedCommandLine::Action::kListPresets;
      break;
    case OptionId::kOutput:
      // An empty value, from "--output=" or an empty next argument, is refused rather than taken
      // as the current folder.
      if (value.empty()) return "-o takes a file or folder name";
      s.output = value;
      break;
    case OptionId::kForce: s.force = true; break;
    case OptionId::kSkipExisting: s.skip_existing = true; break;
    case OptionId::kJobs:
      if (const auto n = ParseCount(value, 1, 256)) {
        s.jobs = *n;
      } else {
        return "-j takes a whole number from 1 to 256, not '" + value + "'";
      }
      break;
    case OptionId::kQuiet: s.quiet = true; break;
    case OptionId::kHelp: parsed.action = ParsedCommandLine::Action::kHelp; break;
    case OptionId::kVersion:
      if (parsed.action == ParsedCommandLine::Action::kRun) parsed.action = ParsedCommandLine::Action::kVersion;
      break;
  }
  return std::nullopt;
}

// Starts from a fresh ParsedCommandLine, so any settings gathered before the error are dropped.
ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

std::optional<ColourValue> ParseKeyColour(const std::string& text) {
  std::string_view digits = text;
  // Only one leading '#' is removed; after that, exactly six hex digits must remain.
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return std::nullopt;
  unsigned rgb = 0;
  // The isxdigit check guarantees that all six digits parse, so the result of from_chars is not
  // checked.
  std::from_chars(digits.data(), digits.data() + 6, rgb, 16);
  // Web notation is red first; a colour value keeps red in its low byte.
  return static_cast<ColourValue>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::string KeyColourText(ColourValue colour) { return ColourHexText(colour); }

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, int default_jobs) {
  ParsedCommandLine parsed;
  // A core count of zero or below still gives one job, and more than 256 cores are capped to 256.
  parsed.settings.jobs = std::clamp(default_jobs, 1, 256);
  bool options_ended = false;
  bool scene_given = false;
  MainPictureOptions main;
  // An option that does not apply would silently do nothing: each option
  // given is kept by its spelling, to name it in the refusal.
  std::vector<std::pair<OptionId, std::string>> given;
  // Returns the spelling of the first option, in command-line order, whose id is in the list, or
  // an empty string when none of them was given.
  const auto spelled = [&given](std::initializer_list<OptionId> ids) {
    for (const auto& [id, spelling] : given)
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) return spelling;
    return std::string();
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty argument, a lone "-" and every argument after "--" are subjects, even when they
    // begin with '-'.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      parsed.settings.subjects.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::optional<std::string> value;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      // The name stops before '=': "--fit=tile" gives "fit" with the value "tile". "--fit=" gives
      // an empty value instead of taking the next argument.
      const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      option = FindLong(name);
      if (option == nullptr) return UsageError("unknown option '--" + name + "'");
      if (equals != std::string::npos) {
        if (option->argument.empty()) return UsageError("--" + name + " takes no value");
        value = argument.substr(equals + 1);
      }
    } else {
      // Short switches may be grouped (-fq), as with any getopt program;
      // the first option in the group that takes a value takes the rest of
      // the group as it (-qj4), or the next argument when nothing is left.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        option = FindShort(argument[at]);
        if (option == nullptr) return UsageError(std::string("unknown option '-") + argument[at] + "'");
        if (!option->argument.empty()) {
          if (at + 1 < argument.size()) value = argument.substr(at + 1);
          break;
        }
        // Every switch except the group's last character is applied here. The last one, or the
        // first that takes a value, is applied below. For example, in "-fqj4", f and q are applied
        // here and j takes "4".
        if (at + 1 < argument.size()) {
          given.emplace_back(option->id, Spelling(*option));
          if (const auto error = Apply(*option, "", parsed, main)) return UsageError(*error);
        }
      }
    }
    // The next argument is taken even when it looks like an option. "-j -q" makes j's value "-q",
    // which ParseCount then refuses.
    if (!option->argument.empty() && !value) {
      if (i + 1 >= arguments.size()) return UsageError(Spelling(*option) + " needs " + std::string(option->argument));
      value = arguments[++i];
    }
    // Recorded separately because an empty scene string cannot tell "-s ''" from no -s at all.
    if (option->id == OptionId::kScene) scene_given = true;
    given.emplace_back(option->id, Spelling(*option));
    if (const auto error = Apply(*option, value.value_or(""), parsed, main)) return UsageError(*error);
  }

  // Help, version and list-presets skip every rule below, so "--help -f -n" still shows help. Bad
  // values have already been refused by Apply.
  if (parsed.action != ParsedCommandLine::Action::kRun) return parsed;
  Settings& s = parsed.settings;
  const bool main_pictures = main.canvas || main.preset != nullptr;
  if (s.check_only) {
    // Options that only describe the rules, such as --canvas, --preset, --fill, --background and
    // --max-size, stay allowed. Options that make, key or write pictures are refused.
    if (!main_pictures) return UsageError("--check-only needs the rules to check against: --preset NAME or --canvas WxH");
    const std::string making =
        spelled({OptionId::kScene, OptionId::kKeyer, OptionId::kKey, OptionId::kClipLow, OptionId::kClipHigh,
                 OptionId::kSpill, OptionId::kNoRefine, OptionId::kShadow, OptionId::kShadowStrength,
                 OptionId::kReflections, OptionId::kTolerance, OptionId::kFit, OptionId::kSoft,
                 OptionId::kDespill, OptionId::kMask, OptionId::kCutout, OptionId::kAlign, OptionId::kMargin,
                 OptionId::kQuality, OptionId::kCheck, OptionId::kOutput, OptionId::kForce, OptionId::kSkipExisting});
    if (!making.empty()) return UsageError("--check-only checks pictures as they are: " + making + " does not apply");
    if (s.subjects.empty()) return UsageError("no pictures to check given");
  }
  // These rules run only after the whole command line is read, so the order of the options never
  // changes the outcome.
  if (s.subjects.empty()) return UsageError("no subject pictures given");
  if (s.force && s.skip_existing) return UsageError("-f replaces existing outputs and -n keeps them: give one");
  if (s.cutout && scene_given) return UsageError("--cutout writes no scene: leave -s out");
  if (!main_pictures) {
    const std::string listing = spelled({OptionId::kFill, OptionId::kAlign, OptionId::kMargin, OptionId::kBackground,
                                         OptionId::kMaxSize, OptionId::kCheck});
    if (!listing.empty()) return UsageError(listing + " is for main pictures: add --canvas WxH or --preset NAME");
    // "-s ''" counts as no scene.
    if (!s.cutout && (!scene_given || s.scene.empty()))
      return UsageError("-s SCENE is needed (or --cutout, or --canvas or --preset for main pictures)");
  } else {
    if (s.cutout) return UsageError("--cutout keeps the photo's size: leave " + spelled({OptionId::kCanvas, OptionId::kPreset}) + " out");
    if (scene_given && s.scene.empty()) return UsageError("-s takes a scene picture");
    if (scene_given && main.background) return UsageError("a main picture lies on -s SCENE or --background COLOUR: give one");
  }
  const std::string window_rule_option = spelled({OptionId::kTolerance, OptionId::kSoft, OptionId::kDespill});
  const std::string screen_keyer_option =
      spelled({OptionId::kClipLow, OptionId::kClipHigh, OptionId::kSpill, OptionId::kNoRefine, OptionId::kShadow,
               OptionId::kShadowStrength, OptionId::kReflections});
  // The keyer defaults to screen, so -t, --soft or --despill without --keyer window is refused.
  if (s.keyer == Keyer::kScreen && !window_rule_option.empty())
    return UsageError(window_rule_option + " sets the window rule: add --keyer window");
  if (s.keyer == Keyer::kWindow && !screen_keyer_option.empty())
    return UsageError(screen_keyer_option + " sets the screen keyer, not --keyer window");
  // Checked only when both clips are given; a single clip is not compared against anything.
  if (s.clip_low && s.clip_high && *s.clip_low >= *s.clip_high)
    return UsageError("--clip-low must be below --clip-high");

  if (main_pictures) {
    // The options that were given are laid over the preset's. The margin check below therefore
    // sees the resolved alignment and fill, which may come from the preset.
    MainPictureRequest request = ResolveMainPicture(
        MainPictureChoice{main.preset, main.canvas, main.fill, main.align, main.background, main.max_size});
    MainPictureSettings& picture = request.picture;
    if (main.margin) {
      if (picture.align != ProductAlign::kBottom) return UsageError("--margin sets the floor line: add --align bottom");
      // The margin may not exceed the canvas left over by the fill. With a fill of 85, margins up
      // to 15 pass and 20 is refused.
      if (*main.margin > 100 - picture.fill_percent)
        return UsageError("--margin takes 0 to " + std::to_string(100 - picture.fill_percent) +
                          " with a fill of " + std::to_string(picture.fill_percent) + " % (the rest of the canvas)");
      picture.floor_margin_percent = *main.margin;
    }
    // A product's shadow on the screen is part of its main picture unless
    // --shadow remove says otherwise; a cut-out or a composite keeps none
    // unless asked.
    if (spelled({OptionId::kShadow}).empty()) s.keep_shadow = true;
    // Copied into both the picture request and Settings, because the pipeline settings are built
    // from Settings.
    picture.keep_shadow = s.keep_shadow;
    s.main_picture = request;
  }
  return parsed;
}

}  // namespace quorlin::cli
