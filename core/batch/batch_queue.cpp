/*
 * MemoryBudget lets threads reserve amounts of bytes under a limit: Take blocks until other Holds
 * give enough back. BatchQueue keeps rows of subjects and runs one job over the waiting rows on a
 * pool of threads. Start picks a thread count and launches the workers. Each Work loop claims the
 * first waiting row with Take, runs the job without the lock, and records the outcome with Finish,
 * and the listener hears of every claim and every finish. Rows can be added, removed or reset only
 * while no worker runs, and Wait joins the threads of the last run.
 */
#include "core/batch/batch_queue.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace quorlin {

MemoryBudget::Hold::~Hold() {
  // A Hold with no budget gives nothing back.
  if (budget_ != nullptr) budget_->Give(bytes_);
}

MemoryBudget::Hold MemoryBudget::Take(std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Example: with a limit of 100 and 70 in use, a take of 30 passes and one of 31 waits. in_use_
  // == 0 lets a single request larger than the limit through alone, so it cannot wait for ever.
  // in_use_ <= limit_ keeps the unsigned subtraction from wrapping once the total is over the
  // limit.
  freed_.wait(lock, [&] { return in_use_ == 0 || (in_use_ <= limit_ && bytes <= limit_ - in_use_); });
  in_use_ += bytes;
  return Hold(this, bytes);
}

std::uint64_t MemoryBudget::in_use() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return in_use_;
}

void MemoryBudget::Give(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    in_use_ -= bytes;
  }
  // notify_all, because several waiters of different sizes may now fit.
  freed_.notify_all();
}

BatchQueue::~BatchQueue() {
  // Stop comes before Wait, so the workers end after their current row instead of working through
  // the whole list.
  Stop();
  Wait();
}

std::size_t BatchQueue::Add(std::span<const std::string> subjects) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Returns 0 during a run. Subjects already listed, compared as exact strings, are skipped, so
  // the count can be smaller than subjects.size().
  if (working_threads_ > 0) return 0;
  std::size_t added = 0;
  for (const std::string& subject : subjects) {
    const bool listed =
        std::any_of(rows_.begin(), rows_.end(), [&](const BatchRow& row) { return row.subject == subject; });
    if (listed) continue;
    rows_.push_back(BatchRow{subject, BatchState::kWaiting, {}, {}});
    ++added;
  }
  return added;
}

bool BatchQueue::Remove(std::size_t row) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (working_threads_ > 0 || row >= rows_.size()) return false;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

bool BatchQueue::Reset() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (working_threads_ > 0) return false;
  // Every row, finished ones included, becomes waiting again with its output and failure cleared.
  for (BatchRow& row : rows_) row = BatchRow{row.subject, BatchState::kWaiting, {}, {}};
  return true;
}

void BatchQueue::SetListener(Listener listener) {
  const std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

bool BatchQueue::Start(Job job, unsigned threads) {
  // Joins the finished threads of an earlier run before workers_ receives new ones; this is done
  // outside the lock.
  Wait();  // the threads of a run that has ended
  std::size_t waiting = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (working_threads_ > 0) return false;
    waiting = static_cast<std::size_t>(
        std::count_if(rows_.begin(), rows_.end(), [](const BatchRow& row) { return row.state == BatchState::kWaiting; }));
    if (waiting == 0) return false;
    job_ = std::move(job);
    stop_ = false;
    started_ = Clock::now();
    finished_this_run_ = 0;
    // Example: 8 threads asked for with 3 rows waiting gives 3 threads; 0 asked for gives 1.
    working_threads_ = std::clamp<std::size_t>(threads, 1, waiting);
  }
  // A system that gives fewer threads than asked for runs the batch on
  // those it gave; one that gives none fails every row alike, so the rows
  // say why rather than waiting for ever.
  const std::size_t wanted = working_threads_;
  std::size_t started = 0;
  for (; started < wanted; ++started) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (started < wanted) {
    std::unique_lock<std::mutex> lock(mutex_);
    // working_threads_ was set before launching, so the workers already started see the run as
    // running; the threads never made are taken back off.
    working_threads_ -= wanted - started;
    if (started == 0) {
      lock.unlock();
      // The whole batch then runs on the caller's thread, and Start returns only when it is done.
      // The decrement at the end of Work brings the count back to zero.
      Work();  // on this thread, then: the batch still runs
    }
  }
  return true;
}

// This only keeps Take from claiming further rows; rows already under way finish and are recorded.
void BatchQueue::Stop() { stop_ = true; }

void BatchQueue::Wait() {
  std::vector<std::thread> workers;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out under the lock but joined outside it, because the workers take the same mutex
    // and joining while holding it would deadlock.
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
}

bool BatchQueue::running() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return working_threads_ > 0;
}

std::vector<BatchRow> BatchQueue::Rows() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

BatchRow BatchQueue::Row(std::size_t row) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An index out of range gives a default row instead of failing.
  return row < rows_.size() ? rows_[row] : BatchRow{};
}

BatchProgress BatchQueue::Progress() const { return Progress(Clock::now()); }

BatchProgress BatchQueue::Progress(Clock::time_point now) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  BatchProgress progress;
  progress.total = rows_.size();
  progress.running = working_threads_ > 0;
  std::size_t left = 0;
  for (const BatchRow& row : rows_) {
    switch (row.state) {
      case BatchState::kWaiting:
      case BatchState::kWorking: ++left; break;
      case BatchState::kFailed: ++progress.failed, ++progress.finished; break;
      case BatchState::kSkipped: ++progress.skipped, ++progress.finished; break;
      case BatchState::kDone: ++progress.finished; break;
    }
  }
  const double seconds = std::chrono::duration<double>(now - started_).count();
  // The rate covers this run only. Example: 10 rows finished 5 s after Start with 20 left gives 2
  // per second and 10 s left. Before the first finish, both fields keep their defaults.
  if (finished_this_run_ > 0 && seconds > 0) {
    progress.per_second = static_cast<double>(finished_this_run_) / seconds;
    progress.seconds_left = static_cast<double>(left) / progress.per_second;
  }
  return progress;
}

void BatchQueue::Work() {
  while (const std::optional<std::size_t> row = Take()) {
    BatchJobResult result;
    // The subject is copied out under the lock, then the job runs unlocked, so job_ runs on all
    // the workers at once.
    const std::string subject = Row(*row).subject;
    try {
      result = job_(subject);
    } catch (const std::bad_alloc&) {
      result = BatchJobResult{BatchState::kFailed, {}, Failure{FailureKind::kOutOfMemory, subject}};
    }
    Finish(*row, std::move(result));
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // Decremented last, after the final Finish, so running() stays true until this worker has
  // recorded everything.
  --working_threads_;
}

std::optional<std::size_t> BatchQueue::Take() {
  std::size_t taken = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return std::nullopt;
    const auto waiting =
        std::find_if(rows_.begin(), rows_.end(), [](const BatchRow& row) { return row.state == BatchState::kWaiting; });
    if (waiting == rows_.end()) return std::nullopt;
    waiting->state = BatchState::kWorking;
    taken = static_cast<std::size_t>(waiting - rows_.begin());
  }
  Tell(taken);
  return taken;
}

void BatchQueue::Finish(std::size_t row, BatchJobResult result) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    BatchRow& finished = rows_[row];
    // A job that reports waiting or working is recorded as failed, so the row is neither claimed
    // again nor left looking busy.
    finished.state = result.state == BatchState::kWaiting || result.state == BatchState::kWorking
                         ? BatchState::kFailed
                         : result.state;
    finished.output = std::move(result.output);
    finished.failure = std::move(result.failure);
    ++finished_this_run_;
  }
  Tell(row);
}

void BatchQueue::Tell(std::size_t row) {
  // The listener is copied under the lock and called outside it, on the worker's thread, so it may
  // call back into the queue.
  Listener listener;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(row);
}

unsigned BatchThreads(std::size_t waiting) {
  // hardware_concurrency may return 0, and max raises it to 1. Example: 3 waiting on 8 cores gives
  // 3, 20 waiting gives 8, and 0 waiting gives 1.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(waiting, 1, cores));
}

}  // namespace quorlin
