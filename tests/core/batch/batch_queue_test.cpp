// The batch window's queue without a window: rows and their states, a
// failing picture among good ones, stopping and going on, the workers'
// memory budget, the results' names and the pictures a folder gives.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/batch/batch_inputs.h"
#include "core/batch/batch_naming.h"
#include "core/batch/batch_queue.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

std::vector<BatchState> States(const BatchQueue& queue) {
  std::vector<BatchState> states;
  for (const BatchRow& row : queue.Rows()) states.push_back(row.state);
  return states;
}

TEST(BatchQueue, EveryRowEndsInItsOwnStateAndAFailureKeepsItsReason) {
  BatchQueue queue;
  // The name a.jpg is listed twice, so Add keeps four rows in first-seen order (a, bad, kept, d)
  // and returns how many it added.
  const std::vector<std::string> subjects = {"a.jpg", "bad.jpg", "kept.jpg", "d.jpg", "a.jpg"};
  EXPECT_EQ(queue.Add(subjects), 4u);  // listed once
  std::mutex mutex;
  std::vector<std::size_t> told;
  // Worker threads may call the listener at the same time, so each push into told is guarded by
  // the mutex.
  queue.SetListener([&](std::size_t row) {
    const std::lock_guard<std::mutex> lock(mutex);
    told.push_back(row);
  });
  // The job picks each row's end from the subject alone: bad.jpg fails with kMalformed, kept.jpg
  // is skipped but still names an output, and the rest are done with "out/" + subject. The run
  // uses three threads.
  ASSERT_TRUE(queue.Start(
      [](const std::string& subject) {
        if (subject == "bad.jpg") return BatchJobResult{BatchState::kFailed, {}, Failure{FailureKind::kMalformed, subject}};
        if (subject == "kept.jpg") return BatchJobResult{BatchState::kSkipped, "out/kept-主图.jpg", {}};
        return BatchJobResult{BatchState::kDone, "out/" + subject, {}};
      },
      3));
  // Wait blocks until the run ends, and rows and progress are read only after that.
  queue.Wait();

  EXPECT_EQ(States(queue), (std::vector<BatchState>{BatchState::kDone, BatchState::kFailed, BatchState::kSkipped,
                                                    BatchState::kDone}));
  EXPECT_EQ(queue.Row(1).failure.kind, FailureKind::kMalformed);
  EXPECT_EQ(queue.Row(3).output, "out/d.jpg");
  const BatchProgress progress = queue.Progress();
  EXPECT_FALSE(progress.running);
  EXPECT_EQ(progress.total, 4u);
  EXPECT_EQ(progress.finished, 4u);
  EXPECT_EQ(progress.failed, 1u);
  EXPECT_EQ(progress.skipped, 1u);
  // With all four rows finished, the estimate is expected to be present and exactly zero rather
  // than unknown.
  ASSERT_TRUE(progress.seconds_left);
  EXPECT_EQ(*progress.seconds_left, 0.0);
  // Each row was told twice: taken, then finished.
  EXPECT_EQ(told.size(), 8u);
  // Calls are counted per row instead of checked in order, because with three threads the calls
  // for different rows interleave.
  for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(std::count(told.begin(), told.end(), row), 2) << row;

  // Finished, the queue starts nothing until it is reset.
  EXPECT_FALSE(queue.Start([](const std::string&) { return BatchJobResult{}; }, 1));
  // Reset is expected to succeed on a finished queue and to bring the finished count back to zero.
  EXPECT_TRUE(queue.Reset());
  EXPECT_EQ(queue.Progress().finished, 0u);
}

// A job that waits, once it has started, until the test lets it go.
class Gate {
 public:
  // The flag is set under the lock but notified after the lock is released; every job blocked in
  // Enter then returns.
  void Open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // The job counts itself inside and notifies before it blocks, so AwaitInside sees it even though
  // it waits here until Open.
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // inside_ is never lowered, so this counts every entry so far and returns once at least count
  // jobs have come in.
  void AwaitInside(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return inside_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int inside_ = 0;
};

TEST(BatchQueue, StopFinishesThePicturesUnderWayAndTheRestRunLater) {
  BatchQueue queue;
  const std::vector<std::string> subjects = {"1", "2", "3", "4", "5", "6"};
  queue.Add(subjects);
  Gate gate;
  ASSERT_TRUE(queue.Start(
      [&](const std::string& subject) {
        gate.Enter();
        return BatchJobResult{BatchState::kDone, subject, {}};
      },
      2));
  // With two threads, waiting until two jobs are inside means both are under way and blocked when
  // the list is changed and Stop is called.
  gate.AwaitInside(2);
  // While it runs the list stays as it is.
  const std::vector<std::string> more = {"7"};
  EXPECT_EQ(queue.Add(more), 0u);
  EXPECT_FALSE(queue.Remove(5));
  EXPECT_TRUE(queue.running());

  // Stop comes before Open. The two blocked jobs still end as kDone, and the four rows not yet
  // taken stay kWaiting.
  queue.Stop();
  gate.Open();
  queue.Wait();
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(States(queue), (std::vector<BatchState>{BatchState::kDone, BatchState::kDone, BatchState::kWaiting,
                                                    BatchState::kWaiting, BatchState::kWaiting, BatchState::kWaiting}));
  EXPECT_EQ(queue.Progress().finished, 2u);

  // Once stopped, the list can change again. Removing row 5 leaves five rows, and the second Start
  // runs only the three still waiting until all five are done.
  EXPECT_TRUE(queue.Remove(5));
  ASSERT_TRUE(queue.Start([](const std::string& subject) { return BatchJobResult{BatchState::kDone, subject, {}}; }, 4));
  queue.Wait();
  EXPECT_EQ(States(queue), std::vector<BatchState>(5, BatchState::kDone));
}

TEST(BatchQueue, AJobThatRunsOutOfMemoryFailsItsRowOnly) {
  BatchQueue queue;
  const std::vector<std::string> subjects = {"huge", "small"};
  queue.Add(subjects);
  ASSERT_TRUE(queue.Start(
      [](const std::string& subject) -> BatchJobResult {
        // A std::bad_alloc thrown by the job is expected to fail only this row, with kOutOfMemory.
        // The single thread then goes on to "small".
        if (subject == "huge") throw std::bad_alloc();
        return {BatchState::kDone, subject, {}};
      },
      1));
  queue.Wait();
  EXPECT_EQ(queue.Row(0).state, BatchState::kFailed);
  EXPECT_EQ(queue.Row(0).failure.kind, FailureKind::kOutOfMemory);
  EXPECT_EQ(queue.Row(1).state, BatchState::kDone);
}

TEST(MemoryBudget, HoldsNoMoreThanItsBoundExceptForOneJobAlone) {
  constexpr std::uint64_t kLimit = 1000;
  MemoryBudget budget(kLimit);
  std::atomic<bool> over{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 300; ++i) {
        // random() % 1200 gives 0 to 1199, so some requests are larger than the whole bound of
        // 1000.
        const std::uint64_t bytes = random() % 1200;  // now and then more than the whole bound
        // The Hold lives until the end of the loop body. Its bytes are counted while in_use is
        // read and are given back before the next Take.
        const MemoryBudget::Hold hold = budget.Take(bytes);
        const std::uint64_t in_use = budget.in_use();
        // Going over the bound is allowed only when this request alone is in use. For example, a
        // lone take of 1100 gives in_use 1100, which equals bytes. Any other total above 1000 sets
        // over.
        if (in_use > kLimit && in_use != bytes) over = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(over);
  // Once every Hold is gone, nothing may stay counted.
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(BatchNaming, ResultsAreNamedForTheirSubjectAndNeverLandOnEachOther) {
  EXPECT_EQ(SubjectName("/home/a/杯子.jpg"), "杯子");
  // Only the last extension is dropped, whatever its case.
  EXPECT_EQ(SubjectName("杯子.tar.JPG"), "杯子.tar");
  // A name that is only an extension is kept whole.
  EXPECT_EQ(SubjectName("/x/.jpg"), ".jpg");
  EXPECT_EQ(SubjectName("noext"), "noext");
#ifdef _WIN32
  EXPECT_EQ(SubjectName("D:\\图片\\杯子.JPG"), "杯子");
  EXPECT_EQ(JoinPath("D:\\主图", "a.jpg"), "D:\\主图\\a.jpg");
#endif
  EXPECT_EQ(ResultFileName("/p/杯子.png", "抠像", "png"), "杯子-抠像.png");
  EXPECT_EQ(JoinPath("", "a.jpg"), "a.jpg");
  EXPECT_EQ(JoinPath("out/", "a.jpg"), "out/a.jpg");

  const std::vector<std::string> subjects = {"/a/Cup.jpg", "/b/cup.JPG", "/c/cup.png", "/a/mug.jpg"};
  const std::vector<std::string> paths = BatchResultPaths(subjects, "out", "主图", "jpg");
  // The separator is read from a join of two one-letter parts, so the expected paths match
  // whichever separator JoinPath uses.
  const char sep = JoinPath("o", "n")[1];
  const std::string out = std::string("out") + sep;
  // Names clash regardless of case and source extension. Cup.jpg, cup.JPG and cup.png all become
  // "cup-主图", so the later two get " (2)" and " (3)" in input order.
  EXPECT_EQ(paths, (std::vector<std::string>{out + "Cup-主图.jpg", out + "cup-主图 (2).jpg", out + "cup-主图 (3).jpg",
                                             out + "mug-主图.jpg"}));
}

TEST(BatchInputs, AFolderGivesItsPicturesInNameOrderAFileStaysAsItIs) {
  testing::TempFolder folder;
  for (const char* name : {"b.JPG", "a.png", "notes.txt", "c.jpeg", "杯子.bmp"})
    testing::WriteFile(folder.File(name), testing::Bytes("x"));
  // The subfolder and inner.jpg are expected not to appear: a listed folder gives only the
  // pictures directly inside it.
  std::filesystem::create_directory(folder.path() / "sub");
  testing::WriteFile(folder.File("sub/inner.jpg"), testing::Bytes("x"));
  const std::string listed = testing::NameOf(folder.path());

  // A named file passes through as given, even when it is no picture (notes.txt) or does not exist
  // (gone.jpg). The folder expands in its own place in the list.
  const std::vector<std::string> inputs =
      BatchInputs({folder.File("notes.txt"), listed, folder.File("gone.jpg")});
  const auto in = [&](const char* name) {
    return testing::NameOf(folder.path() / testing::PathOf(name));
  };
  // The folder's pictures come sorted by name. notes.txt inside it is dropped, and jpg, JPG, jpeg,
  // png and bmp all count as pictures.
  EXPECT_EQ(inputs, (std::vector<std::string>{folder.File("notes.txt"), in("a.png"), in("b.JPG"), in("c.jpeg"),
                                               in("杯子.bmp"), folder.File("gone.jpg")}));
  // The extension check ignores case and rejects webp. A bare "jpg" with no dot has no extension
  // at all.
  EXPECT_TRUE(HasPictureExtension("x.PcX"));
  EXPECT_FALSE(HasPictureExtension("x.webp"));
  EXPECT_FALSE(HasPictureExtension("jpg"));
}

}  // namespace
}  // namespace quorlin
