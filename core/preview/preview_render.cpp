/*
 * Makes the picture the preview shows in one of three looks, either of the whole reduced copy
 * (RenderPreview) or of one part keyed with a plan (RenderPreviewPart). Both hand Shown two
 * lambdas, one making the mask and one the composite or cut-out, and Shown runs only the one the
 * look needs. A cut-out is flattened over a checkerboard whose squares are placed by the part's
 * position in the whole picture. A failure, including a std::bad_alloc caught at the two public
 * entry points, comes back as a picture with no image and the failure's text as reason.
 */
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

// What `look` shows of a keyed picture, the whole copy or a part of it at
// (left, top): `mask()` gives its mask, `compose(scene)` the composite over
// `scene` or, with none, the cut-out.
template <typename MaskFunction, typename ComposeFunction>
PreviewPicture Shown(PreviewLook look, const Scene* scene, std::int32_t left, std::int32_t top, MaskFunction mask,
                     ComposeFunction compose) {
  PreviewPicture shown;
  // The alpha look needs only the mask, so it never reports an automatic key.
  if (look == PreviewLook::kAlpha) {
    Outcome<Image> made = mask();
    if (!made) return Failed(made.failure());
    shown.image = std::move(*made);
    return shown;
  }
  // A null scene makes compose return the cut-out instead of a composite.
  Outcome<FullSizeResult> result = compose(look == PreviewLook::kComposite ? scene : nullptr);
  if (!result) return Failed(result.failure());
  shown.auto_key = result->auto_key;
  if (look == PreviewLook::kComposite) {
    shown.image = std::move(result->composite.picture);
    return shown;
  }
  // The part's (left, top) keeps its squares in line with the whole picture's.
  shown.image = OverCheckerboard(result->composite.picture, left, top);
  if (!shown.image) return Failed(Failure{FailureKind::kOutOfMemory});
  return shown;
}

PreviewPicture Render(const ReducedCopy& copy, const FullSizeSettings& settings, PreviewLook look) {
  const Scene* scene = copy.scene.get();
  if (look == PreviewLook::kComposite) {
    // The composite needs the scene prepared for the chosen fit; no scene is treated as running
    // out of memory.
    scene = copy.SceneFor(settings.fit);
    if (scene == nullptr) return Failed(Failure{FailureKind::kOutOfMemory});
  }
  // The pipeline reuses the subject's pixels, so each keying takes a copy
  // of the reduced subject, which is small.
  return Shown(
      look, scene, 0, 0,
      [&] {
        Subject subject = copy.subject;
        return FullSizeMask(std::move(subject), settings);
      },
      [&](const Scene* scene) {
        Subject subject = copy.subject;
        return ComposeFullSize(std::move(subject), scene, settings);
      });
}

PreviewPicture RenderPart(const ReducedCopy& copy, const FullSizeKeyPlan& plan, const PicturePart& part,
                          const FullSizeSettings& settings, PreviewLook look) {
  // Unlike Render, the subject is handed over as it is, with no copy taken here.
  return Shown(
      look, copy.scene.get(), part.left, part.top,
      [&] { return FullSizeMaskPart(copy.subject, plan, part, settings); },
      [&](const Scene* scene) { return ComposeFullSizePart(copy.subject, plan, part, scene, settings); });
}

}  // namespace

std::optional<Image> OverCheckerboard(const Image& cut_out, std::int32_t left, std::int32_t top) {
  // Three bytes per pixel, as the loop below writes them.
  std::optional<Image> shown = NewImage(cut_out.width, cut_out.height, 3, 4);
  if (!shown) return std::nullopt;
  for (std::int32_t y = 0; y < cut_out.height; ++y) {
    const std::uint8_t* from = cut_out.Row(y);
    std::uint8_t* to = shown->Row(y);
    for (std::int32_t x = 0; x < cut_out.width; ++x) {
      // The square's parity in whole-picture coordinates: a part at left 8 puts its pixel 2 in the
      // same dark square as the whole picture's pixel 10.
      const bool light = (((left + x) / kCheckerSquare) + ((top + y) / kCheckerSquare)) % 2 == 0;
      const unsigned under = light ? kCheckerLight : kCheckerDark;
      // The source has four bytes per pixel, with alpha fourth.
      const unsigned alpha = from[4 * x + 3];
      // Rounded to nearest: colour 255 at alpha 128 over light 204 gives (32640 + 25908 + 127) /
      // 255 = 230.
      for (int c = 0; c < 3; ++c)
        to[3 * x + c] = static_cast<std::uint8_t>((from[4 * x + c] * alpha + under * (255 - alpha) + 127) / 255);
    }
  }
  return shown;
}

PreviewPicture RenderPreview(const ReducedCopy& copy, const FullSizeSettings& settings, PreviewLook look) {
  // An allocation failure anywhere in keying becomes a shown reason instead of escaping to the
  // caller.
  try {
    return Render(copy, settings, look);
  } catch (const std::bad_alloc&) {
    return Failed(Failure{FailureKind::kOutOfMemory});
  }
}

PreviewPicture RenderPreviewPart(const ReducedCopy& copy, const FullSizeKeyPlan& plan, const PicturePart& part,
                                 const FullSizeSettings& settings, PreviewLook look) {
  try {
    return RenderPart(copy, plan, part, settings, look);
  } catch (const std::bad_alloc&) {
    return Failed(Failure{FailureKind::kOutOfMemory});
  }
}

}  // namespace quorlin
