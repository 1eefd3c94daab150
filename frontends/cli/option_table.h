#pragma once

#include <span>
#include <string_view>

namespace quorlin::cli {

enum class OptionId {
  kScene,
  kKeyer,
  kKey,
  kClipLow,
  kClipHigh,
  kSpill,
  kNoRefine,
  kShadow,
  kShadowStrength,
  kReflections,
  kTolerance,
  kFit,
  kSoft,
  kDespill,
  kMask,
  kCutout,
  kCanvas,
  kPreset,
  kFill,
  kAlign,
  kMargin,
  kBackground,
  kQuality,
  kMaxSize,
  kCheck,
  kCheckOnly,
  kListPresets,
  kOutput,
  kForce,
  kSkipExisting,
  kJobs,
  kQuiet,
  kHelp,
  kVersion
};

// One command-line option. The table of these drives the parser, --help
// and the man page alike, so the three cannot drift apart.
struct OptionSpec {
  OptionId id;
  char short_name;             // '\0' when the option has none
  std::string_view long_name;  // empty when the option has none
  std::string_view argument;   // empty for a switch
  std::string_view summary;    // one line for --help
  std::string_view details;    // the man page's paragraph
};

std::span<const OptionSpec> OptionTable();

// The program's name and version, and its synopses: the composite first,
// then the other forms (a cut-out, main pictures, checking them, the
// presets).
inline constexpr std::string_view kProgramName = "quorlin-cli";
std::string_view ProgramVersion();
std::string_view Synopsis();
std::span<const std::string_view> OtherSynopses();

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace quorlin::cli
