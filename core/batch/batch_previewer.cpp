/*
 * Runs one worker thread, started in the constructor and joined in the destructor, that serves two
 * kinds of work under one mutex. Thumbnails come from a first-in first-out list of paths. Previews
 * come from a single pending request that each RequestPreview overwrites. Work takes one job at a
 * time, makes it with the lock released, stores the result for TakeThumbnails or TakePreview, and
 * then calls ready_ outside the lock. Generations number the requests so a caller can match a
 * delivered preview to its newest request, and MakePreview keeps the last decoded photo so that a
 * change of settings on the same path skips the decode.
 */
#include "core/batch/batch_previewer.h"

#include <new>
#include <utility>

#include "core/preview/reduced_copy.h"

namespace quorlin {

BatchPreviewer::BatchPreviewer(PixelSize thumbnail_bound, PixelSize preview_bound, std::function<void()> ready)
    : thumbnail_bound_(thumbnail_bound), preview_bound_(preview_bound), ready_(std::move(ready)) {
  // Started in the body, after every member is initialised, because Work reads them at once.
  worker_ = std::thread([this] { Work(); });
}

BatchPreviewer::~BatchPreviewer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its wait condition and
    // going to sleep.
    ending_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void BatchPreviewer::LoadThumbnails(const std::vector<std::string>& paths) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    thumbnails_wanted_.insert(thumbnails_wanted_.end(), paths.begin(), paths.end());
  }
  wake_.notify_one();
}

std::uint64_t BatchPreviewer::RequestPreview(const std::string& path, const MainPictureBatchSettings& settings,
                                             std::shared_ptr<const Scene> scene, Shows shows) {
  std::uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Generations start at 1, so 0 never names a request.
    generation = ++generation_;
    // Overwrites any request the worker has not yet taken. A request already being made carries
    // on, but its result is dropped if a newer one is waiting when it ends.
    preview_wanted_ = PreviewRequest{generation, path, settings, std::move(scene), shows};
  }
  wake_.notify_one();
  return generation;
}

std::vector<BatchPreviewer::Thumbnail> BatchPreviewer::TakeThumbnails() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(thumbnails_done_, {});
}

std::optional<BatchPreviewer::Preview> BatchPreviewer::TakePreview() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(preview_done_, std::nullopt);
}

std::uint64_t BatchPreviewer::requested_generation() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void BatchPreviewer::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The predicate guards against spurious wake-ups; when both kinds of work wait, ending_ is
    // checked first.
    wake_.wait(lock, [this] { return ending_ || preview_wanted_ || !thumbnails_wanted_.empty(); });
    if (ending_) return;
    // The preview goes first: the user is looking at it, while the
    // thumbnails fill in as they come.
    if (preview_wanted_) {
      const PreviewRequest request = std::move(*preview_wanted_);
      preview_wanted_.reset();
      // The slow decode runs without the lock, so the window thread can add requests and take
      // results meanwhile.
      lock.unlock();
      Preview made = MakePreview(request);
      lock.lock();
      // Once ending_ is set, the worker returns without storing its result or calling ready_,
      // which lets the destructor's join finish.
      if (ending_) return;
      // A newer request waiting makes this one stale: it is dropped.
      if (!preview_wanted_) preview_done_ = std::move(made);
    } else {
      const std::string path = std::move(thumbnails_wanted_.front());
      thumbnails_wanted_.pop_front();
      lock.unlock();
      Thumbnail made{path, LoadBatchPhoto(path, thumbnail_bound_)};
      lock.lock();
      if (ending_) return;
      thumbnails_done_.push_back(std::move(made));
    }
    lock.unlock();
    // Called without the lock so the callback may call the Take methods; it fires once per
    // finished thumbnail or preview.
    if (ready_) ready_();
    lock.lock();
  }
}

BatchPreviewer::Preview BatchPreviewer::MakePreview(const PreviewRequest& request) {
  // The old photo is released before the new decode, so both are never held at once. On failure
  // kept_photo_ stays empty, so the next request for the same path decodes it again.
  if (kept_path_ != request.path || !kept_photo_) {
    kept_photo_.reset();
    kept_path_ = request.path;
    Outcome<Subject> photo = LoadPreviewSubject(request.path, preview_bound_);
    if (!photo) return {request.generation, request.path, request.shows, photo.failure()};
    kept_photo_ = std::move(*photo);
  }
  if (request.shows == Shows::kPhoto) {
    // A copy: the kept photo serves the previews still to come.
    try {
      // A target of the photo's own size makes a full copy. An empty result and a bad_alloc are
      // both reported as out of memory.
      std::optional<Subject> copy = ReducedSubject(*kept_photo_, {kept_photo_->bgr.width, kept_photo_->bgr.height});
      if (!copy) return {request.generation, request.path, request.shows, FailureKind::kOutOfMemory};
      return {request.generation, request.path, request.shows, std::move(copy->bgr)};
    } catch (const std::bad_alloc&) {
      return {request.generation, request.path, request.shows, FailureKind::kOutOfMemory};
    }
  }
  return {request.generation, request.path, request.shows,
          PreviewMainPicture(*kept_photo_, request.scene.get(), request.settings)};
}

}  // namespace quorlin
