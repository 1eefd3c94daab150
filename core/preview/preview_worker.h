#pragma once

#include <condition_variable>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/form/full_size_export.h"
#include "core/pipeline/full_size_pipeline.h"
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
  // With a part: the bound of the fitted view's reduced copy. While the
  // copy at full size is still to be made (a new drop at 100 %), the whole
  // picture is first keyed from the reduced copy and delivered under the
  // same generation, so the new picture shows long before its full-size
  // decode ends. Zero for none.
  PixelSize fitted_bound{0, 0};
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
  // The fitted frame shown ahead of the part asked for (fitted_bound): the
  // request's own frame is still to come.
  bool interim = false;
};

// Keys the preview on a thread of its own, so the window never waits. Each
// request gets a generation, one above the last; a request made while an
// older one is still being worked on supersedes it: the older one stops at
// its next stage (after the decode and shrink, before the keying) and its
// picture is never delivered. The front-end also shows a delivered frame
// only while IsLatest says so, since a newer request may have come in
// while that frame was on its way.
//
// Destroying the worker does not wait for a decode that is running, which
// can take a second for a large photo: closing the preview is immediate.
// The thread finishes that stage alone, delivers nothing more, and is
// joined once it has, or when the program ends.
class PreviewWorker {
 public:
  // `deliver` runs on the worker's thread with each frame that was the
  // latest when it was finished (two for one request when a fitted frame
  // comes first, see fitted_bound), never after the worker is destroyed. It
  // must not wait for the window's thread (post the frame, do not send
  // it): the worker's end waits for a delivery under way.
  explicit PreviewWorker(std::function<void(PreviewFrame)> deliver);
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  std::uint64_t Request(PreviewRequest request);
  bool IsLatest(std::uint64_t generation) const;

  // How many reduced copies and plans of the key were made, for the tests
  // of reuse.
  int copies_made() const;
  int plans_made() const;

  // What the worker and its thread share; the thread keeps it alive after
  // the worker has gone.
  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quorlin
