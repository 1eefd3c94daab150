#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/engine/conversions.h"
#include "core/listing/main_picture.h"
#include "core/listing/main_picture_request.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/scene/scene_placement.h"

namespace quorlin::cli {

// What the command line asks for, checked for consistency.
struct Settings {
  std::string scene;
  Keyer keyer = Keyer::kScreen;
  // -k auto: a key found for each subject, and reported.
  bool auto_key = false;
  // -k COLOUR. Without either, the screen keyer finds its key silently and
  // the window rule takes pure blue, the window's initial key.
  std::optional<ColourValue> key_colour;
  // The screen keyer's clips in percent, and its spill.
  std::optional<int> clip_low;
  std::optional<int> clip_high;
  int spill = 100;
  // --no-refine: the screen keyer's opacity from colour difference alone.
  bool refine = true;
  // --shadow keep (or remove) and --shadow-strength.
  bool keep_shadow = false;
  int shadow_strength = 100;
  // --reflections: the screen keyer's subject solid inside its outline.
  bool reflections = false;
  // The window rule's settings.
  std::string tolerance_utf8 = "100";
  FitMode fit = FitMode::kCover;
  int softness = 0;
  bool despill = false;
  bool mask = false;
  bool cutout = false;
  // --canvas or --preset: a main picture of each photo, the preset's
  // settings with the options given beside it laid over them.
  std::optional<MainPictureRequest> main_picture;
  // --check: each main picture read back and checked; --check-only: the
  // pictures given checked as they are, nothing keyed or written.
  bool check = false;
  bool check_only = false;
  // The quality of every JPEG written.
  int quality = kDefaultJpegQuality;
  std::optional<std::string> output;
  bool force = false;
  bool skip_existing = false;
  int jobs = 1;
  bool quiet = false;
  std::vector<std::string> subjects;
};

struct ParsedCommandLine {
  enum class Action { kRun, kHelp, kVersion, kListPresets, kUsageError };
  Action action = Action::kRun;
  Settings settings;
  std::string error;  // kUsageError: what is wrong, in one line
};

// Parses the arguments after the program name. Short options take their
// value attached (-j4) or as the next argument (-j 4); long options as
// --fit=tile or --fit tile; short switches group (-fq), the last of a
// group may take a value (-qj4). "--" ends the options. `default_jobs` is the
// number of cores.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, int default_jobs);

// "#RRGGBB" or "RRGGBB" (red first, as on the web) as a colour value (red in
// the low byte); none for anything else.
std::optional<ColourValue> ParseKeyColour(const std::string& text);

// The colour value in #RRGGBB notation.
std::string KeyColourText(ColourValue colour);

}  // namespace quorlin::cli
