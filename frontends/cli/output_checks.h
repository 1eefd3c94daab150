#pragma once

#include <string>
#include <vector>

#include "frontends/cli/command_line.h"
#include "frontends/cli/output_plan.h"

namespace quorlin::cli {

// A folder that cannot take the outputs planned into it, found before any
// picture is read.
struct FolderProblem {
  std::string folder;  // the folder at fault: the output folder, or the one it would be made in
  std::string reason;
  std::size_t jobs = 0;  // how many subjects it stops
};

// Looks at the file system before any work, so a batch that cannot write
// its results fails at once instead of after compositing them:
//  - each output folder (or, when it is to be made, the nearest folder that
//    exists on its way) must be a folder we may write; the jobs writing
//    into one that is not get `folder_problem` set, and each such folder
//    is returned once;
//  - with --skip-existing, a job whose outputs all exist already is marked
//    `skip` (a job with only some of them runs, and meets the usual refusal).
std::vector<FolderProblem> CheckOutputs(OutputPlan& plan, const Settings& settings);

}  // namespace quorlin::cli
