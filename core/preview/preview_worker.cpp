#include "core/preview/preview_worker.h"

#include <atomic>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/form/failure_text.h"

namespace quorlin {

struct PreviewWorker::State {
  explicit State(std::function<void(PreviewFrame)> deliver_to) : deliver(std::move(deliver_to)) {}

  void Run();
  void Work(const PreviewRequest& request, std::uint64_t generation);
  // The whole picture from the fitted view's reduced copy, ahead of a part
  // whose copy at full size is still to be made.
  void DeliverFittedFirst(const PreviewRequest& request, std::uint64_t generation);
  void Deliver(PreviewFrame frame);
  // The part asked for, keyed with the key prepared for the copy at full
  // size, which is kept while the copy and the settings that shape it stay.
  PreviewPicture RenderPart(const std::shared_ptr<const ReducedCopy>& copy, const PicturePart& part,
                            const FullSizeSettings& settings, PreviewLook look);
  bool IsLatest(std::uint64_t generation) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return generation == latest;
  }

  // Held while a frame is delivered, so the worker's end waits for a
  // delivery under way and none begins after it.
  std::mutex deliver_mutex;
  std::function<void(PreviewFrame)> deliver;

  ReducedCopyCache cache;
  // Used by the worker's thread alone. The copy is not held: its memory
  // goes when the cache lets it go.
  std::weak_ptr<const ReducedCopy> planned_copy;
  std::optional<FullSizeKeyPlan> plan;
  std::atomic<int> plans_made{0};

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::optional<PreviewRequest> pending;
  std::uint64_t latest = 0;
  bool stopping = false;
  std::atomic<bool> finished{false};
};

namespace {

// The threads of workers that are gone, finishing their last stage. Each
// is joined once it has finished, when another one retires, and the rest
// when the program ends, so none outlives the program's own end.
class RetiredThreads {
 public:
  static RetiredThreads& Instance() {
    static RetiredThreads retired;
    return retired;
  }

  void Add(std::thread thread, std::shared_ptr<PreviewWorker::State> state) {
    std::vector<std::thread> done;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < threads_.size();) {
        if (threads_[i].second->finished.load()) {
          done.push_back(std::move(threads_[i].first));
          threads_.erase(threads_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      threads_.emplace_back(std::move(thread), std::move(state));
    }
    for (std::thread& thread : done) thread.join();
  }

  ~RetiredThreads() {
    for (auto& [thread, state] : threads_) thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::thread, std::shared_ptr<PreviewWorker::State>>> threads_;
};

}  // namespace

PreviewWorker::PreviewWorker(std::function<void(PreviewFrame)> deliver)
    : state_(std::make_shared<State>(std::move(deliver))) {
  // Made before the thread, so that the program's end joins it after any
  // worker's thread has been handed over.
  RetiredThreads::Instance();
  // Without a thread to be had, requests are worked on in the caller's
  // thread: slower, never lost.
  try {
    thread_ = std::thread([state = state_] { state->Run(); });
  } catch (const std::system_error&) {
  }
}

PreviewWorker::~PreviewWorker() {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->pending.reset();
    ++state_->latest;  // whatever is under way is no longer the latest
  }
  state_->wake.notify_all();
  {
    const std::lock_guard<std::mutex> lock(state_->deliver_mutex);
    state_->deliver = nullptr;
  }
  if (!thread_.joinable()) return;
  if (state_->finished.load()) {
    thread_.join();
  } else {
    RetiredThreads::Instance().Add(std::move(thread_), state_);
  }
}

std::uint64_t PreviewWorker::Request(PreviewRequest request) {
  std::uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    generation = ++state_->latest;
    if (thread_.joinable()) state_->pending = std::move(request);
  }
  if (!thread_.joinable()) {
    state_->Work(request, generation);
    return generation;
  }
  state_->wake.notify_all();
  return generation;
}

bool PreviewWorker::IsLatest(std::uint64_t generation) const { return state_->IsLatest(generation); }

int PreviewWorker::copies_made() const { return state_->cache.made(); }

int PreviewWorker::plans_made() const { return state_->plans_made.load(); }

void PreviewWorker::State::Run() {
  // Every request makes pictures of the same few sizes (the part keyed, its
  // piece of the laid-out scene, the result); the thread keeps the blocks
  // it lets go for the next request. Without this, Windows' heap hands
  // blocks that large back to the system on every free, and each request
  // at 100 % faulted in fresh, zeroed pages for all of them. The blocks go
  // back to the heap once the worker is closed, before the thread says it
  // has finished.
  {
    const KeepPixelBlocksOnThisThread pool;
    for (;;) {
      std::optional<PreviewRequest> request;
      std::uint64_t generation = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stopping || pending.has_value(); });
        if (stopping) break;
        request = std::move(pending);
        pending.reset();
        generation = latest;
      }
      Work(*request, generation);
    }
  }
  finished = true;
}

void PreviewWorker::State::Deliver(PreviewFrame frame) {
  const std::lock_guard<std::mutex> lock(deliver_mutex);
  if (!IsLatest(frame.generation) || !deliver) return;
  deliver(std::move(frame));
}

void PreviewWorker::State::DeliverFittedFirst(const PreviewRequest& request, std::uint64_t generation) {
  if (!request.part || request.fitted_bound.width <= 0 || request.fitted_bound.height <= 0 ||
      cache.Holds(request.pictures.scene, request.pictures.subject, request.bound))
    return;
  PreviewFrame frame;
  frame.generation = generation;
  frame.look = request.look;
  try {
    const ReducedCopyOutcome copy =
        cache.Get(request.pictures.scene, request.pictures.subject, request.fitted_bound);
    // A failure is told by the request itself, which decodes the same.
    if (!copy.copy || !IsLatest(generation)) return;
    frame.full = copy.copy->full;
    frame.copy = copy.copy;
    frame.part = PicturePart{0, 0, frame.full.width, frame.full.height};
    frame.picture = RenderPreview(*copy.copy, request.settings, request.look);
    frame.interim = true;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (frame.picture.image) Deliver(std::move(frame));
}

void PreviewWorker::State::Work(const PreviewRequest& request, std::uint64_t generation) {
  DeliverFittedFirst(request, generation);
  PreviewFrame frame;
  frame.generation = generation;
  frame.look = request.look;
  try {
    const ReducedCopyOutcome copy = cache.Get(request.pictures.scene, request.pictures.subject, request.bound);
    if (!IsLatest(generation)) return;
    if (copy.copy) {
      frame.full = copy.copy->full;
      frame.copy = copy.copy;
      const bool own_size = copy.copy->subject.bgr.width == copy.copy->full.width &&
                            copy.copy->subject.bgr.height == copy.copy->full.height;
      if (request.part && own_size && PartInside(*request.part, frame.full.width, frame.full.height)) {
        frame.part = *request.part;
        frame.picture = RenderPart(copy.copy, frame.part, request.settings, request.look);
      } else {
        frame.part = PicturePart{0, 0, frame.full.width, frame.full.height};
        frame.picture = RenderPreview(*copy.copy, request.settings, request.look);
      }
    } else {
      frame.picture.reason = copy.reason;
    }
  } catch (const std::bad_alloc&) {
    frame.picture.image.reset();
    frame.picture.reason = FailureText(Failure{FailureKind::kOutOfMemory});
  }
  Deliver(std::move(frame));
}

PreviewPicture PreviewWorker::State::RenderPart(const std::shared_ptr<const ReducedCopy>& copy,
                                                const PicturePart& part, const FullSizeSettings& settings,
                                                PreviewLook look) {
  if (copy != planned_copy.lock() || !plan || !plan->Serves(settings)) {
    plan.reset();
    planned_copy.reset();
    Outcome<FullSizeKeyPlan> made = PlanFullSize(copy->subject, settings);
    if (!made) {
      PreviewPicture failed;
      failed.reason = FailureText(made.failure());
      return failed;
    }
    plan = std::move(*made);
    planned_copy = copy;
    ++plans_made;
  }
  return RenderPreviewPart(*copy, *plan, part, settings, look);
}

}  // namespace quorlin
