#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/failure/failure.h"

namespace quorlin {

// Where one picture of a batch stands. A row waits until a worker takes
// it, works until its job returns, and then is done, failed (with the
// reason kept in the row) or skipped (its output existed and was kept).
enum class BatchState { kWaiting, kWorking, kDone, kFailed, kSkipped };

struct BatchRow {
  std::string subject;  // the picture's file, UTF-8
  BatchState state = BatchState::kWaiting;
  // Where its result went (or would have gone), once its job has said.
  std::string output;
  Failure failure;  // why it failed
};

// What a job says of its picture.
struct BatchJobResult {
  BatchState state = BatchState::kDone;  // kDone, kFailed or kSkipped
  std::string output;
  Failure failure;
};

// The running count: how many rows are finished of how many, how many of
// them failed, the rate so far and the time the rest will take at it.
struct BatchProgress {
  std::size_t total = 0;
  std::size_t finished = 0;  // done, failed or skipped
  std::size_t failed = 0;
  std::size_t skipped = 0;
  double per_second = 0;                     // finished rows a second since the start
  std::optional<double> seconds_left;        // none until a row has finished
  bool running = false;
};

// Memory shared out among the workers: a job asks for what its picture
// will need at its peak before it decodes, and waits while the others hold
// too much. One job always gets through, however large, so a picture
// larger than the bound still runs, alone.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : limit_(bytes) {}

  // Holds `bytes` until the returned hold is destroyed.
  class Hold {
   public:
    Hold(Hold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class MemoryBudget;
    Hold(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_;
    std::uint64_t bytes_;
  };
  Hold Take(std::uint64_t bytes);

  std::uint64_t in_use() const;

 private:
  void Give(std::uint64_t bytes);

  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t in_use_ = 0;
};

// A list of pictures run through one job on worker threads: the batch
// window's queue. Rows are added and removed while the queue stands; Start
// runs every waiting row, Stop lets the rows under way finish and starts no
// more (their files are written whole or not at all by the job), and the
// queue can be started again for the rows still waiting. Every member may
// be called from any thread; the listener is called on the worker threads,
// so a window hands its calls on to its own thread.
class BatchQueue {
 public:
  using Job = std::function<BatchJobResult(const std::string& subject)>;
  using Listener = std::function<void(std::size_t row)>;
  using Clock = std::chrono::steady_clock;

  BatchQueue() = default;
  BatchQueue(const BatchQueue&) = delete;
  BatchQueue& operator=(const BatchQueue&) = delete;
  // Stops and waits for the rows under way.
  ~BatchQueue();

  // Adds the pictures not listed yet, in order; returns how many were
  // added. Refused (0) while running.
  std::size_t Add(std::span<const std::string> subjects);
  // Removes row `row`; false while running or for no such row.
  bool Remove(std::size_t row);
  // Sets every finished row waiting again, for another run with other
  // settings; false while running.
  bool Reset();

  // Called with a row's index whenever its state changes.
  void SetListener(Listener listener);

  // Runs `job` for every waiting row on `threads` workers (at least one).
  // False when already running or nothing is waiting.
  bool Start(Job job, unsigned threads);
  // No more rows start; those under way finish.
  void Stop();
  // Waits until the last worker has ended.
  void Wait();

  bool running() const;
  bool stopping() const { return stop_.load(); }
  std::vector<BatchRow> Rows() const;
  BatchRow Row(std::size_t row) const;
  BatchProgress Progress() const;
  BatchProgress Progress(Clock::time_point now) const;

 private:
  void Work();
  // The next waiting row, set working; none when none is left or stopping.
  std::optional<std::size_t> Take();
  void Finish(std::size_t row, BatchJobResult result);
  void Tell(std::size_t row);

  mutable std::mutex mutex_;
  std::vector<BatchRow> rows_;
  Job job_;
  Listener listener_;
  std::vector<std::thread> workers_;
  std::size_t working_threads_ = 0;
  std::atomic<bool> stop_{false};
  Clock::time_point started_{};
  std::size_t finished_this_run_ = 0;
};

// How many rows to run at once: the machine's cores, no more than the rows
// waiting, at least one.
unsigned BatchThreads(std::size_t waiting);

}  // namespace quorlin
