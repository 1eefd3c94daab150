/*
 * Reads the window program's command line in one pass, sorting each argument into an option or a
 * file name. It then decides the outcome in a fixed order: help first, then batch, then the
 * two-file limit. Only after that are the files mapped onto panel drops.
 */
#include "core/form/program_arguments.h"

namespace quorlin {

const char kProgramHelp[] =
    "Usage: quorlin [SCENE] [SUBJECT]\n"
    "       quorlin --batch [PHOTO|FOLDER]...\n"
    "\n"
    "Opens Quorlin's window. With one picture, that picture is the subject and\n"
    "is loaded onto the second panel; with two, the first is the scene (first\n"
    "panel) and the second the subject. Each is loaded as if it had been dropped\n"
    "on its panel. Without pictures the window starts with its own.\n"
    "\n"
    "With --batch, the window for making main pictures of many photos opens\n"
    "too, and the photos named (and those directly inside the folders named)\n"
    "are added to its list.\n"
    "\n"
    "  --batch     open the batch window for main pictures with these photos\n"
    "  -h, --help  show this help and exit\n"
    "  --          the names after it are files, even when they start with -\n"
    "\n"
    "For full-size compositing of many pictures, see quorlin-cli --help.\n";

const char kProgramUsageHint[] = "Try 'quorlin --help' for more information.";

ProgramArguments ReadProgramArguments(std::span<const std::string> arguments) {
  ProgramArguments read;
  std::vector<std::string> files;
  bool options_ended = false;
  // Options are recognised only until "--". After it, every argument, even "-h", is kept as a
  // file.
  for (const std::string& argument : arguments) {
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && (argument == "-h" || argument == "--help")) {
      read.action = ProgramArguments::Action::kHelp;
    } else if (!options_ended && argument == "--batch") {
      read.batch = true;
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      read.action = ProgramArguments::Action::kUsageError;
      read.error = "unknown option '" + argument + "'";
      return read;
    } else {
      files.push_back(argument);
    }
  }
  // Help outranks batch mode and the file count, so "--help a b c" still shows help.
  if (read.action == ProgramArguments::Action::kHelp) return read;
  // In batch mode every name goes to the batch list, and drops stays empty.
  if (read.batch) {
    read.batch_inputs = std::move(files);
    return read;
  }
  if (files.size() > 2) {
    read.action = ProgramArguments::Action::kUsageError;
    read.error = "at most two pictures: the scene and the subject";
    return read;
  }
  // One file is the subject and goes to the overlay panel. With "a.jpg b.jpg", a.jpg goes to the
  // base panel and b.jpg to the overlay.
  if (files.size() == 1) read.drops.emplace_back(PanelId::kOverlay, files[0]);
  if (files.size() == 2) {
    read.drops.emplace_back(PanelId::kBase, files[0]);
    read.drops.emplace_back(PanelId::kOverlay, files[1]);
  }
  return read;
}

}  // namespace quorlin
