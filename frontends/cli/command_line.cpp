#include "frontends/cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "core/text/gbk_text.h"
#include "frontends/cli/option_table.h"

namespace quorlin::cli {
namespace {

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : OptionTable())
    if (option.short_name == name) return &option;
  return nullptr;
}

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : OptionTable())
    if (!option.long_name.empty() && option.long_name == name) return &option;
  return nullptr;
}

std::string Spelling(const OptionSpec& option) {
  if (option.short_name != '\0') return std::string("-") + option.short_name;
  return "--" + std::string(option.long_name);
}

// A whole decimal number within [low, high].
std::optional<int> ParseCount(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// Applies one option with its value (empty for a switch). Returns an error
// message, or nothing when the option is fine.
std::optional<std::string> Apply(const OptionSpec& option, const std::string& value, ParsedCommandLine& parsed) {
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
    case OptionId::kOutput:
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
      if (parsed.action != ParsedCommandLine::Action::kHelp) parsed.action = ParsedCommandLine::Action::kVersion;
      break;
  }
  return std::nullopt;
}

ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::kUsageError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

std::optional<ColourValue> ParseKeyColour(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return std::nullopt;
  unsigned rgb = 0;
  std::from_chars(digits.data(), digits.data() + 6, rgb, 16);
  // Web notation is red first; a colour value keeps red in its low byte.
  return static_cast<ColourValue>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::string KeyColourText(ColourValue colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, int default_jobs) {
  ParsedCommandLine parsed;
  parsed.settings.jobs = std::clamp(default_jobs, 1, 256);
  bool options_ended = false;
  bool scene_given = false;
  // An option of the keyer that is not chosen would silently do nothing.
  std::string window_rule_option;
  std::string screen_keyer_option;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
        if (at + 1 < argument.size()) {
          if (const auto error = Apply(*option, "", parsed)) return UsageError(*error);
        }
      }
    }
    if (!option->argument.empty() && !value) {
      if (i + 1 >= arguments.size()) return UsageError(Spelling(*option) + " needs " + std::string(option->argument));
      value = arguments[++i];
    }
    if (option->id == OptionId::kScene) scene_given = true;
    if (option->id == OptionId::kTolerance || option->id == OptionId::kSoft || option->id == OptionId::kDespill)
      window_rule_option = Spelling(*option);
    if (option->id == OptionId::kClipLow || option->id == OptionId::kClipHigh || option->id == OptionId::kSpill ||
        option->id == OptionId::kNoRefine || option->id == OptionId::kShadow ||
        option->id == OptionId::kShadowStrength || option->id == OptionId::kReflections)
      screen_keyer_option = Spelling(*option);
    if (const auto error = Apply(*option, value.value_or(""), parsed)) return UsageError(*error);
  }

  if (parsed.action != ParsedCommandLine::Action::kRun) return parsed;
  const Settings& s = parsed.settings;
  if (s.subjects.empty()) return UsageError("no subject pictures given");
  if (s.force && s.skip_existing) return UsageError("-f replaces existing outputs and -n keeps them: give one");
  if (s.cutout && scene_given) return UsageError("--cutout writes no scene: leave -s out");
  if (!s.cutout && (!scene_given || s.scene.empty())) return UsageError("-s SCENE is needed (or --cutout)");
  if (s.keyer == Keyer::kScreen && !window_rule_option.empty())
    return UsageError(window_rule_option + " sets the window rule: add --keyer window");
  if (s.keyer == Keyer::kWindow && !screen_keyer_option.empty())
    return UsageError(screen_keyer_option + " sets the screen keyer, not --keyer window");
  if (s.clip_low && s.clip_high && *s.clip_low >= *s.clip_high)
    return UsageError("--clip-low must be below --clip-high");
  return parsed;
}

}  // namespace quorlin::cli
