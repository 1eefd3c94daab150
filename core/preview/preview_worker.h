#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/composite/full_size_pipeline.h"
#include "core/form/full_size_export.h"
#include "core/preview/preview_geometry.h"
#include "core/preview/preview_render.h"
#include "core/preview/reduced_copy.h"

namespace quorlin {

// One state of the preview to show: the kept pictures, the largest reduced
// copy the window wants, the key's settings and the look.
struct PreviewRequest {
  ExportInputs pictures;  // only the scene and the subject are read
  PixelSize bound;
  FullSizeSettings settings;
  PreviewLook look = PreviewLook::kComposite;
};

// A picture made for the request of `generation`.
struct PreviewFrame {
  std::uint64_t generation = 0;
  PreviewLook look = PreviewLook::kComposite;
  // The pictures' full size, in which the window's geometry works; zero
  // when there is no picture.
  PixelSize full;
  PreviewPicture picture;
  // The copy it was keyed from, for the pick tool; never changed.
  std::shared_ptr<const ReducedCopy> copy;
};

// Keys the preview on a thread of its own, so the window never waits. Each
// request gets a generation, one above the last; a request made while an
// older one is still being worked on supersedes it: the older one stops at
// its next stage (after the decode and shrink, before the keying) and its
// picture is never delivered. The front-end also shows a delivered frame
// only while IsLatest says so, since a newer request may have come in
// while that frame was on its way.
class PreviewWorker {
 public:
  // `deliver` runs on the worker's thread with each frame that was the
  // latest when it was finished.
  explicit PreviewWorker(std::function<void(PreviewFrame)> deliver);
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  std::uint64_t Request(PreviewRequest request);
  bool IsLatest(std::uint64_t generation) const;

  // How many reduced copies were made, for the tests of reuse.
  int copies_made() const { return cache_.made(); }

 private:
  void Run();
  void Work(const PreviewRequest& request, std::uint64_t generation);

  std::function<void(PreviewFrame)> deliver_;
  ReducedCopyCache cache_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<PreviewRequest> pending_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorlin
