#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/output_plan.h"

namespace quorlin::cli {

struct JobOutcome {
  bool ok = false;
  // When not ok: the file at fault (the subject, or an output) and why.
  std::string file;
  std::string reason;
  // The key found with -k auto.
  std::optional<ColourValue> auto_key;
  // What the user should know about a picture that was written.
  std::vector<std::string> notes;
  // With --check: the line for the picture, and whether it passed.
  std::string check_line;
  bool check_passed = true;
};

// The scene of the batch, or the reason it cannot be had.
struct LoadedScene {
  std::unique_ptr<Scene> scene;
  std::string reason;
};
LoadedScene LoadScene(const std::string& path);

// One subject, start to end: refuses existing outputs without -f, reads and
// decodes the subject, keys it (finding the auto key first when asked),
// composites it over the scene, cuts it out or makes its main picture,
// encodes by the output's extension and writes each file whole or not at
// all; with --check, reads a main picture back and checks it. Peak memory:
// the subject's pixels, reused for the result, plus the encoded file; the
// scene and its canvas are shared by all jobs. `scene` is null for --cutout,
// and for main pictures without -s.
JobOutcome RunCompositeJob(const PlannedJob& job, const Settings& settings, const Scene* scene);

}  // namespace quorlin::cli
