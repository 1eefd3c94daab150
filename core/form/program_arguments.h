#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/composite_commands.h"

namespace quorlin {

// What the window program's command line asks for. Without arguments the
// program starts as it always has. One picture file is the subject and
// goes onto 画板2; two are the scene (画板1) and the subject (画板2). Each
// is loaded exactly as if it had been dropped on that panel's drop slot, so
// a file that is no picture fails the same way a drop of it would. With
// --batch the batch window opens beside the main window, and every file
// and folder named is added to its list, as a drop onto it would add them.
struct ProgramArguments {
  enum class Action { kStart, kHelp, kUsageError };
  Action action = Action::kStart;
  // The files to load, in order, each with the panel whose drop slot takes it.
  std::vector<std::pair<PanelId, std::string>> drops;
  bool batch = false;
  std::vector<std::string> batch_inputs;
  std::string error;  // kUsageError: what is wrong, in one line
};

// Reads the arguments after the program name: -h or --help, --batch, "--"
// before file names that start with a dash, and at most two files unless
// --batch takes them (any number, files or folders). The names are
// taken as given; the front-end makes them absolute before it changes
// folder.
ProgramArguments ReadProgramArguments(std::span<const std::string> arguments);

// The text for --help, and the one-line hint after a usage error.
extern const char kProgramHelp[];
extern const char kProgramUsageHint[];

}  // namespace quorlin
