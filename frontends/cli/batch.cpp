#include "frontends/cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/files/read_whole_file.h"
#include "core/listing/listing_check.h"
#include "core/picture/pixel_bytes.h"
#include "frontends/cli/composite_job.h"
#include "frontends/cli/console_session.h"
#include "frontends/cli/failure_words.h"
#include "frontends/cli/listing_words.h"
#include "frontends/cli/option_table.h"
#include "frontends/cli/output_checks.h"
#include "frontends/cli/output_plan.h"
#include "frontends/cli/progress_bar.h"

namespace quorlin::cli {
namespace {

// Everything the jobs say goes through here, one line at a time, with the
// progress bar cleared for each message and drawn again after it.
class Reporter {
 public:
  Reporter(std::size_t total, bool quiet) {
    if (!quiet && StandardErrorShowsProgress()) bar_ = std::make_unique<ProgressBar>(total);
    if (bar_) bar_->Update(0);
  }

  void Message(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bar_) bar_->Clear();
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), line.c_str());
    if (bar_) bar_->Update(done_);
  }

  // A result line for standard output (a check's), which may share the
  // terminal with the bar.
  void Print(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bar_) bar_->Clear();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    if (bar_) bar_->Update(done_);
  }

  void Done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (bar_) bar_->Update(done_);
  }

  void Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bar_) bar_->Clear();
  }

 private:
  std::mutex mutex_;
  std::size_t done_ = 0;
  std::unique_ptr<ProgressBar> bar_;
};

}  // namespace

int RunBatch(const Settings& settings) {
  const auto start = std::chrono::steady_clock::now();
  OutputPlan plan = PlanOutputs(settings);
  if (!plan.usage_error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", std::string(kProgramName).c_str(),
                 plan.usage_error.c_str(), std::string(kProgramName).c_str());
    return kExitUsage;
  }
  const std::vector<FolderProblem> problems = CheckOutputs(plan, settings);
  const std::size_t total = plan.jobs.size();
  Reporter reporter(total, settings.quiet);
  // A folder that cannot take its results is told once, and its subjects
  // are not composited at all.
  std::size_t failed_before = 0;
  for (const FolderProblem& problem : problems) {
    failed_before += problem.jobs;
    reporter.Message(problem.folder + ": " + problem.reason + " (" + std::to_string(problem.jobs) +
                     (problem.jobs == 1 ? " subject" : " subjects") + " not composited)");
  }

  // A run whose every output is kept, or cannot be written, needs no scene.
  const bool any_to_run =
      std::any_of(plan.jobs.begin(), plan.jobs.end(), [](const PlannedJob& job) { return !job.skip && job.folder_problem.empty(); });
  // The scene is decoded on this thread while the other workers start on
  // their subjects; a job waits for it only when it lays the scene out.
  std::unique_ptr<Scene> scene;
  std::string scene_failure;  // written before the scene settles, read after
  if (!settings.scene.empty() && any_to_run) {
    scene = Scene::Pending();
    if (!scene) {
      reporter.Finish();
      reporter.Message(settings.scene + ": " + FailureWords(Failure{FailureKind::kOutOfMemory}) +
                       " (the scene: no subject was composited)");
      return kExitSomeFailed;
    }
  }
  const auto settle_scene = [&] {
    LoadedScene loaded;
    try {
      loaded = LoadScene(settings.scene);
    } catch (const std::bad_alloc&) {
      loaded.scene.reset();
      loaded.reason = FailureWords(Failure{FailureKind::kOutOfMemory});
    }
    scene_failure = loaded.reason;
    scene->Settle(std::move(loaded.scene));
  };
  // A scene that could not be decoded fails the batch alone: no subject is
  // composited without it, and the jobs' own outcomes are not told.
  const auto scene_failed = [&] { return scene && scene->width() == 0; };

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{failed_before};
  std::atomic<std::size_t> skipped{0};
  std::atomic<std::size_t> check_failed{0};
  const auto work = [&] {
    // Every job makes blocks of the same few sizes; they stay for the next.
    const KeepPixelBlocksOnThisThread keep;
    for (std::size_t i = next++; i < total; i = next++) {
      const PlannedJob& job = plan.jobs[i];
      if (job.skip || !job.folder_problem.empty()) {
        if (job.skip) ++skipped;
        reporter.Done();
        continue;
      }
      const JobOutcome outcome = RunCompositeJob(job, settings, scene.get());
      if (scene_failed()) return;
      if (outcome.auto_key && !settings.quiet) reporter.Message(job.subject + ": auto key " + KeyColourText(*outcome.auto_key));
      for (const std::string& note : outcome.notes) reporter.Message(job.subject + ": " + note);
      if (!outcome.ok) {
        ++failed;
        reporter.Message(outcome.file + ": " + outcome.reason);
      }
      if (!outcome.check_line.empty()) reporter.Print(outcome.check_line);
      if (!outcome.check_passed) ++check_failed;
      reporter.Done();
    }
  };
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(settings.jobs), total);
  std::vector<std::thread> workers;
  // A process or memory limit may refuse more threads than it has given:
  // the batch goes on with those it got, the calling thread among them.
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (scene) settle_scene();
  if (!scene_failed()) work();
  for (std::thread& worker : workers) worker.join();
  if (scene_failed()) {
    reporter.Finish();
    reporter.Message(settings.scene + ": " + scene_failure + " (the scene: no subject was composited)");
    return kExitSomeFailed;
  }
  reporter.Finish();

  if (!settings.quiet) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string kept = settings.skip_existing ? ", " + std::to_string(skipped.load()) + " kept" : "";
    const std::string checked =
        settings.check ? ", " + std::to_string(check_failed.load()) + " failed the check" : std::string();
    std::fprintf(stderr, "%s: %zu of %zu written%s, %zu failed%s, %.2f s\n", std::string(kProgramName).c_str(),
                 total - failed - skipped, total, kept.c_str(), failed.load(), checked.c_str(), seconds);
  }
  return failed > 0 || check_failed > 0 ? kExitSomeFailed : kExitSuccess;
}

int RunCheckOnly(const Settings& settings) {
  const MainPictureRequest& request = *settings.main_picture;
  ListingRules rules;
  rules.width = request.picture.width;
  rules.height = request.picture.height;
  rules.fill_percent = request.picture.fill_percent;
  rules.background = request.picture.background;
  rules.max_bytes = request.max_bytes;
  std::size_t failed = 0;
  for (const std::string& path : settings.subjects) {
    ListingCheck check;
    try {
      const Outcome<ByteArray> file = ReadWholeFile(path);
      if (file) {
        check = CheckListingPicture(file->bytes(), rules);
      } else {
        check.failure = file.failure();
      }
    } catch (const std::bad_alloc&) {
      check.failure = Failure{FailureKind::kOutOfMemory};
    }
    if (!check.passed(rules)) ++failed;
    std::printf("%s\n", CheckLine(path, check, rules).c_str());
  }
  std::fflush(stdout);
  if (!settings.quiet) {
    std::fprintf(stderr, "%s: %zu of %zu passed, %zu failed\n", std::string(kProgramName).c_str(),
                 settings.subjects.size() - failed, settings.subjects.size(), failed);
  }
  return failed > 0 ? kExitSomeFailed : kExitSuccess;
}

}  // namespace quorlin::cli
