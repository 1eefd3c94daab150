#pragma once

#include <optional>
#include <string>

#include "core/form/full_size_export.h"
#include "core/image/image.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/reduced_copy.h"

namespace quorlin {

// What the preview shows of the keyed subject.
enum class PreviewLook {
  kComposite,  // over the scene
  kAlpha,      // the key mask as grey: black backdrop, white subject
  kCutOut,     // cut out, over a checkerboard where it is transparent
};

// The export that saves what a look shows.
constexpr ExportShape ExportShapeOf(PreviewLook look) {
  switch (look) {
    case PreviewLook::kAlpha:
      return ExportShape::kMask;
    case PreviewLook::kCutOut:
      return ExportShape::kCutOut;
    case PreviewLook::kComposite:
      break;
  }
  return ExportShape::kComposite;
}

// The export dialog's title and proposed name for what a look saves.
constexpr ExportKind ExportKindOf(PreviewLook look) {
  switch (look) {
    case PreviewLook::kAlpha:
      return ExportKind::kMask;
    case PreviewLook::kCutOut:
      return ExportKind::kCutOut;
    case PreviewLook::kComposite:
      break;
  }
  return ExportKind::kComposite;
}

// The checkerboard behind a cut-out: squares of this many pixels, in these
// two greys, as picture editors show transparency.
inline constexpr std::int32_t kCheckerSquare = 8;
inline constexpr std::uint8_t kCheckerLight = 204;
inline constexpr std::uint8_t kCheckerDark = 153;

// A cut-out's blue, green, red, alpha laid over the checkerboard, in integers
// so every system shows the same bytes: (c * a + k * (255 - a) + 127) / 255.
// A cut-out of a part of the picture starts at (left, top) of the whole, so
// its squares line up with the whole picture's.
std::optional<Image> OverCheckerboard(const Image& cut_out, std::int32_t left = 0, std::int32_t top = 0);

// The picture the preview shows, or why there is none.
struct PreviewPicture {
  std::optional<Image> image;  // blue, green, red; grey (1 channel) for the alpha
  std::string reason;
  // The key found from the photo's border when the key is automatic, told
  // to the user so the found colour is not a mystery (the mask alone finds
  // none to tell).
  std::optional<ColourValue> auto_key;
};

// The reduced copy keyed by the full-size pipeline with `settings`, the way
// `look` shows it: what the export of the same look gives, at the reduced
// size.
PreviewPicture RenderPreview(const ReducedCopy& copy, const FullSizeSettings& settings, PreviewLook look);

// The part `part` of what RenderPreview gives for a copy at the picture's
// own size, keyed alone with `plan`, which PlanFullSize made from the
// copy's subject for these settings: exactly those pixels of the full-size
// result, for the cost of the part.
PreviewPicture RenderPreviewPart(const ReducedCopy& copy, const FullSizeKeyPlan& plan, const PicturePart& part,
                                 const FullSizeSettings& settings, PreviewLook look);

}  // namespace quorlin
