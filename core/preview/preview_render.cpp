#include "core/preview/preview_render.h"

#include <new>

#include "core/form/failure_text.h"

namespace quorlin {
namespace {

PreviewPicture Failed(const Failure& failure) {
  PreviewPicture failed;
  failed.reason = FailureText(failure);
  return failed;
}

PreviewPicture Render(const ReducedCopy& copy, const FullSizeSettings& settings, PreviewLook look) {
  // The pipeline reuses the subject's pixels, so each keying takes a copy
  // of the reduced subject, which is small.
  Subject subject = copy.subject;
  PreviewPicture shown;
  if (look == PreviewLook::kAlpha) {
    Outcome<Image> mask = FullSizeMask(std::move(subject), settings);
    if (!mask) return Failed(mask.failure());
    shown.image = std::move(*mask);
    return shown;
  }
  const Scene* scene = look == PreviewLook::kComposite ? copy.scene.get() : nullptr;
  Outcome<FullSizeResult> result = ComposeFullSize(std::move(subject), scene, settings);
  if (!result) return Failed(result.failure());
  if (look == PreviewLook::kComposite) {
    shown.image = std::move(result->composite.picture);
    return shown;
  }
  shown.image = OverCheckerboard(result->composite.picture);
  if (!shown.image) return Failed(Failure{FailureKind::kOutOfMemory});
  return shown;
}

}  // namespace

std::optional<Image> OverCheckerboard(const Image& cut_out) {
  std::optional<Image> shown = NewImage(cut_out.width, cut_out.height, 3, 4);
  if (!shown) return std::nullopt;
  for (std::int32_t y = 0; y < cut_out.height; ++y) {
    const std::uint8_t* from = cut_out.Row(y);
    std::uint8_t* to = shown->Row(y);
    for (std::int32_t x = 0; x < cut_out.width; ++x) {
      const bool light = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
      const unsigned under = light ? kCheckerLight : kCheckerDark;
      const unsigned alpha = from[4 * x + 3];
      for (int c = 0; c < 3; ++c)
        to[3 * x + c] = static_cast<std::uint8_t>((from[4 * x + c] * alpha + under * (255 - alpha) + 127) / 255);
    }
  }
  return shown;
}

PreviewPicture RenderPreview(const ReducedCopy& copy, const FullSizeSettings& settings, PreviewLook look) {
  try {
    return Render(copy, settings, look);
  } catch (const std::bad_alloc&) {
    return Failed(Failure{FailureKind::kOutOfMemory});
  }
}

}  // namespace quorlin
