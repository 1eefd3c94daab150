#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "frontends/cli/command_line.h"

namespace quorlin::cli {

// Where one subject's results go.
struct PlannedJob {
  std::string subject;
  std::filesystem::path output;
  PictureFormat format = PictureFormat::kPng;
  std::optional<std::filesystem::path> mask;
  // Set when the job must not run because its output would land on another
  // job's output or on an input picture; says which.
  std::string conflict;
  // Set by CheckOutputs: the job's outputs exist and --skip-existing keeps
  // them; or the folder they go to cannot be written, and why.
  bool skip = false;
  std::string folder_problem;
};

struct OutputPlan {
  std::vector<PlannedJob> jobs;
  // Set when -o cannot be used as given; nothing runs then (status 2).
  std::string usage_error;
};

// Names every output:
//  - without -o: NAME-composite.png (or NAME-cutout.png, or NAME-main.jpg
//    for a main picture) beside the subject;
//  - -o holding %n: the pattern, %n replaced by the subject's name without
//    its extension, the format by the pattern's extension;
//  - -o naming a folder (one that exists, a name ending in a slash, or any
//    name when several subjects are given): the same names in it;
//  - otherwise, with one subject: that file, its format by its extension.
// With --mask the mask goes beside the output as NAME-mask.png. A cutout
// written as JPEG or BMP, which hold no transparency, is laid over white.
OutputPlan PlanOutputs(const Settings& settings);

}  // namespace quorlin::cli
