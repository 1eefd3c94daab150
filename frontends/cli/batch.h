#pragma once

#include "frontends/cli/command_line.h"

namespace quorlin::cli {

// Runs a parsed command line: plans the outputs, loads the scene, runs the
// subjects on -j threads, reports each failure on one line of standard
// error ("quorlin-cli: FILE: reason"), the auto keys and, unless -q, a
// progress bar (only when standard error is a terminal) and a summary.
// Returns the exit status: 0 all written, 1 any failed, 2 a usage error.
int RunBatch(const Settings& settings);

// --check-only: checks each picture given against the rules of the main
// picture's settings, printing a line for each on standard output (and,
// unless -q, a summary on standard error). Returns 0 when all passed, 1
// when any failed a rule or could not be read.
int RunCheckOnly(const Settings& settings);

}  // namespace quorlin::cli
