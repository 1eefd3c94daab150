/*
 * Keeps one preview window's requests to its worker in step with its view. Rekey records whether
 * it asked for full detail and which part it asked for. ViewWantsFrame compares a later canvas
 * against those two. Accept keeps only frames the worker still calls latest and remembers the copy
 * behind them, which PickColour reads. The free functions build the status line beneath the
 * picture.
 */
#include "core/preview/preview_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/preview/preview_texts.h"

namespace quorlin {
namespace {

// From 100 % up the window shows the picture's own pixels.
bool FullDetail(const CanvasState& canvas) { return canvas.full.width > 0 && canvas.view.scale >= 1.0; }

}  // namespace

PreviewSession::PreviewSession(std::function<void(PreviewFrame)> deliver)
    : worker_(std::make_unique<PreviewWorker>(std::move(deliver))) {}

// Ends the worker, and with it its thread, before the other members go.
PreviewSession::~PreviewSession() { worker_.reset(); }

std::uint64_t PreviewSession::Rekey(ExportInputs pictures, const FullSizeSettings& settings, PreviewLook look,
                                    const CanvasState& canvas, PixelSize screen) {
  PreviewRequest request{std::move(pictures), screen, settings, look, std::nullopt};
  full_detail_ = FullDetail(canvas);
  // Cleared first so that a request below 100 % leaves no part behind for ViewWantsFrame to test.
  requested_part_ = PicturePart{};
  if (full_detail_) {
    request.bound = canvas.full;
    requested_part_ = KeyedPart(canvas.visible, canvas.full);
    // With nothing in sight, no part is asked for, only the bound of the full size.
    if (!requested_part_.empty()) {
      request.part = requested_part_;
      request.fitted_bound = screen;
    }
  }
  requested_generation_ = worker_->Request(std::move(request));
  return requested_generation_;
}

bool PreviewSession::ViewWantsFrame(const CanvasState& canvas) const {
  const bool full_detail = FullDetail(canvas);
  // Crossing 100 % either way asks again. So does a visible rectangle leaving the part last keyed.
  // With no picture, full.width is 0, so both flags stay false and nothing is asked.
  return full_detail != full_detail_ || (full_detail && !Holds(requested_part_, canvas.visible));
}

bool PreviewSession::Accept(const PreviewFrame& frame) {
  if (!worker_->IsLatest(frame.generation)) return false;
  // An interim frame is still shown and picked from, but its generation is not counted as shown.
  if (!frame.interim) shown_generation_ = frame.generation;
  shown_copy_ = frame.copy;
  return true;
}

std::optional<ColourValue> PreviewSession::PickColour(std::int32_t x, std::int32_t y) const {
  if (!shown_copy_) return std::nullopt;
  return SubjectColourAt(*shown_copy_, x, y);
}

std::string PreviewStatusText(const PreviewFrame& frame) {
  if (!frame.picture.image) return frame.picture.reason;
  // The full size, not the reduced copy's size.
  std::string text = std::to_string(frame.full.width) + " × " + std::to_string(frame.full.height);
  if (frame.picture.auto_key)
    text += std::string("    ") + kPreviewAutoKeyFoundLabel + ColourHexText(*frame.picture.auto_key) +
            kPreviewAutoKeyFoundNote;
  return text;
}

std::string PreviewZoomText(double scale, bool fitted) {
  // Rounded to whole percent, with a negative scale read as 0: a scale of 0.333 shows 33%.
  const long percent = std::lround(std::max(scale, 0.0) * 100.0);
  const std::string zoom = std::to_string(percent) + "%";
  return fitted ? std::string(kPreviewFitZoomText) + " (" + zoom + ")" : zoom;
}

std::string PreviewStatusLine(std::string_view frame_text, bool picture_shown, double scale, bool fitted) {
  if (!picture_shown) return std::string(frame_text);
  return std::string(frame_text) + "    " + kPreviewZoomLabel + PreviewZoomText(scale, fitted);
}

}  // namespace quorlin
