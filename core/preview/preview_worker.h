#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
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
  // From 100 % up: the part of the picture to key (KeyedPart), with a bound
  // of at least the picture's size. Keying only that part, with the key
  // prepared once from the whole picture, keeps a change of a control as
  // quick as on the reduced copy.
  std::optional<PicturePart> part;
};

// A picture made for the request of `generation`.
struct PreviewFrame {
  std::uint64_t generation = 0;
  PreviewLook look = PreviewLook::kComposite;
  // The pictures' full size, in which the window's geometry works; zero
  // when there is no picture.
  PixelSize full;
  // The part of the full-size picture that `picture` covers, in its
  // pixels: all of it, at whatever size the copy was reduced to, unless a
  // part was asked for at the picture's own size.
  PicturePart part;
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

  // How many reduced copies and plans of the key were made, for the tests
  // of reuse.
  int copies_made() const { return cache_.made(); }
  int plans_made() const { return plans_made_.load(); }

 private:
  void Run();
  void Work(const PreviewRequest& request, std::uint64_t generation);
  // The part asked for, keyed with the key prepared for the copy at full
  // size, which is kept while the copy and the settings that shape it stay.
  PreviewPicture RenderPart(const std::shared_ptr<const ReducedCopy>& copy, const PicturePart& part,
                            const FullSizeSettings& settings, PreviewLook look);

  std::function<void(PreviewFrame)> deliver_;
  ReducedCopyCache cache_;
  // Used by the worker's thread alone. The copy is not held: its memory
  // goes when the cache lets it go.
  std::weak_ptr<const ReducedCopy> planned_copy_;
  std::optional<FullSizeKeyPlan> plan_;
  std::atomic<int> plans_made_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<PreviewRequest> pending_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorlin
