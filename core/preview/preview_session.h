#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/conversions.h"
#include "core/form/full_size_export.h"
#include "core/preview/preview_geometry.h"
#include "core/preview/preview_worker.h"

namespace quorlin {

// One preview window's keying, the same in every front-end: asks its worker
// for frames, says when a change of the view wants a new one, accepts only
// the latest, and keeps the copy the shown frame was keyed from for the
// pick tool. The window asks again for every change of a setting, of the
// look and of the pictures, and for a change of the view when
// ViewWantsFrame says so.
class PreviewSession {
 public:
  // `deliver` as PreviewWorker takes it: on the worker's thread, posting
  // the frame to the window's.
  explicit PreviewSession(std::function<void(PreviewFrame)> deliver);
  ~PreviewSession();
  PreviewSession(const PreviewSession&) = delete;
  PreviewSession& operator=(const PreviewSession&) = delete;

  // Asks for `pictures` keyed with `settings` in `look`. Below 100 % a
  // reduced copy about the size of `screen` (in device pixels) serves every
  // window size on that screen; from 100 % up the part of the picture the
  // canvas shows, with room to pan, is keyed at the picture's own size.
  // The new request's generation.
  std::uint64_t Rekey(ExportInputs pictures, const FullSizeSettings& settings, PreviewLook look,
                      const CanvasState& canvas, PixelSize screen);

  // Whether the canvas, its view changed, wants a new frame: when it
  // crosses 100 % either way, and from 100 % up once a pan or a zoom shows
  // pixels outside the part last keyed. Nothing while no picture is shown,
  // so resizing an empty window asks for nothing.
  bool ViewWantsFrame(const CanvasState& canvas) const;

  // Takes a delivered frame for showing: false when a newer request is on
  // its way, as this frame would show settings the user has already left.
  bool Accept(const PreviewFrame& frame);

  // The subject's colour under the full-size picture's pixel (x, y) of the
  // frame shown; none before a frame or outside the picture.
  std::optional<ColourValue> PickColour(std::int32_t x, std::int32_t y) const;

  // The generation of the frame shown (0 before the first; an interim frame
  // does not count, as its request's own frame is still to come) and of
  // the latest request.
  std::uint64_t shown_generation() const { return shown_generation_; }
  std::uint64_t requested_generation() const { return requested_generation_; }

 private:
  std::uint64_t shown_generation_ = 0;
  std::uint64_t requested_generation_ = 0;
  // Whether the last request was for the picture's own pixels, and the
  // part of the picture it asked for then.
  bool full_detail_ = false;
  PicturePart requested_part_;
  std::shared_ptr<const ReducedCopy> shown_copy_;
  // Last, so it is destroyed first: its thread ends before anything it
  // delivers to goes away.
  std::unique_ptr<PreviewWorker> worker_;
};

// The status line under the picture for a frame: the picture's full size
// ("1200 × 900") and the key found when it is automatic, or why there is
// no picture.
std::string PreviewStatusText(const PreviewFrame& frame);

// The zoom beside it: "适合窗口 (33%)" while the view follows the window's
// size, else the scale alone ("150%"), in whole percent.
std::string PreviewZoomText(double scale, bool fitted);

// The whole status line: the frame's text and, once a picture is shown,
// the zoom.
std::string PreviewStatusLine(std::string_view frame_text, bool picture_shown, double scale, bool fitted);

}  // namespace quorlin
