#include "core/preview/preview_worker.h"

#include <new>
#include <system_error>

#include "core/form/failure_text.h"

namespace quorlin {

PreviewWorker::PreviewWorker(std::function<void(PreviewFrame)> deliver) : deliver_(std::move(deliver)) {
  // Without a thread to be had, requests are worked on in the caller's
  // thread: slower, never lost.
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
  }
}

PreviewWorker::~PreviewWorker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t PreviewWorker::Request(PreviewRequest request) {
  std::uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    generation = ++generation_;
    if (thread_.joinable()) {
      pending_ = std::move(request);
    }
  }
  if (!thread_.joinable()) {
    Work(request, generation);
    return generation;
  }
  wake_.notify_all();
  return generation;
}

bool PreviewWorker::IsLatest(std::uint64_t generation) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return generation == generation_;
}

void PreviewWorker::Run() {
  for (;;) {
    std::optional<PreviewRequest> request;
    std::uint64_t generation = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      request = std::move(pending_);
      pending_.reset();
      generation = generation_;
    }
    Work(*request, generation);
  }
}

void PreviewWorker::Work(const PreviewRequest& request, std::uint64_t generation) {
  PreviewFrame frame;
  frame.generation = generation;
  frame.look = request.look;
  try {
    const ReducedCopyOutcome copy = cache_.Get(request.pictures.scene, request.pictures.subject, request.bound);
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
  if (!IsLatest(generation)) return;
  deliver_(std::move(frame));
}

PreviewPicture PreviewWorker::RenderPart(const std::shared_ptr<const ReducedCopy>& copy, const PicturePart& part,
                                         const FullSizeSettings& settings, PreviewLook look) {
  if (copy != planned_copy_.lock() || !plan_ || !plan_->Serves(settings)) {
    plan_.reset();
    planned_copy_.reset();
    Outcome<FullSizeKeyPlan> plan = PlanFullSize(copy->subject, settings);
    if (!plan) {
      PreviewPicture failed;
      failed.reason = FailureText(plan.failure());
      return failed;
    }
    plan_ = std::move(*plan);
    planned_copy_ = copy;
    ++plans_made_;
  }
  return RenderPreviewPart(*copy, *plan_, part, settings, look);
}

}  // namespace quorlin
