#include "frontends/cli/output_checks.h"

#include <filesystem>
#include <map>

#include "core/files/write_whole_file.h"
#include "frontends/cli/failure_words.h"
#include "core/files/utf8_path.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Why nothing can be written into `folder`, or empty when it can. A folder
// that is missing is made by the job, so the nearest one that exists on its
// way must let us make it.
FolderProblem ProblemWith(const fs::path& folder) {
  fs::path existing = folder;
  std::error_code error;
  while (!existing.empty() && !fs::exists(fs::symlink_status(existing, error))) {
    const fs::path parent = existing.parent_path();
    if (parent == existing) break;
    existing = parent;
  }
  const WriteResult check = CheckFolderWritable(Utf8FromPath(existing));
  if (check.ok) return {};
  FolderProblem problem;
  problem.folder = Utf8FromPath(existing.empty() ? fs::path(".") : existing);
  // Being there and not a folder is the only way CheckFolderWritable finds
  // an existing name missing.
  problem.reason = check.failure.kind == FailureKind::kFolderMissing ? "not a folder" : FailureWords(check.failure);
  if (existing != folder) problem.reason += ", so " + Utf8FromPath(folder) + " cannot be made";
  return problem;
}

}  // namespace

std::vector<FolderProblem> CheckOutputs(OutputPlan& plan, const Settings& settings) {
  std::map<fs::path, std::size_t> checked;  // folder -> its index in `problems`, or npos when fine
  std::vector<FolderProblem> problems;
  for (PlannedJob& job : plan.jobs) {
    if (settings.skip_existing && Exists(job.output) && (!job.mask || Exists(*job.mask))) {
      job.skip = true;
      continue;
    }
    for (const auto& path : {std::optional<fs::path>(job.output), job.mask}) {
      if (!path || !job.folder_problem.empty()) continue;
      const fs::path folder = path->parent_path();
      auto [at, fresh] = checked.emplace(folder, std::string::npos);
      if (fresh) {
        FolderProblem problem = ProblemWith(folder);
        if (!problem.reason.empty()) {
          at->second = problems.size();
          problems.push_back(std::move(problem));
        }
      }
      if (at->second == std::string::npos) continue;
      FolderProblem& problem = problems[at->second];
      job.folder_problem = problem.folder + ": " + problem.reason;
      ++problem.jobs;
    }
  }
  return problems;
}

}  // namespace quorlin::cli
