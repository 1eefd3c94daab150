/*
 * Decodes a written picture and measures it against listing rules: its size, its byte count, the
 * whiteness of its edge ring on a white background, and how much of the canvas the product fills.
 * Fill comes from the making's placement when one is given. Otherwise it is measured from the
 * pixels that stand off the background, found with FindSubjectShape. CheckListingPicture wraps
 * Check so that any allocation failure ends as an out-of-memory failure in the result instead of
 * an exception. ListingCheck::passed then requires every check to hold.
 */
#include "core/listing/listing_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/listing/subject_bounds.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {
namespace {

// How much a pixel stands off the background, as an opacity for
// FindSubjectShape: its largest difference from the background in any
// channel, four times over, so that a shape pixel (a quarter opacity) is
// one 16 levels off. JPEG leaves white within a few levels near an edge,
// and only within its 8 x 8 block; a light product on white (a cream
// cushion) still stands 16 levels off it. Transparency stands off too.
std::optional<Image> StandingOff(const Subject& picture, const std::array<std::uint8_t, 3>& background) {
  std::optional<Image> plane = NewImage(picture.bgr.width, picture.bgr.height, 1);
  if (!plane) return std::nullopt;
  for (std::int32_t y = 0; y < plane->height; ++y) {
    const std::uint8_t* pixel = picture.bgr.Row(y);
    const std::uint8_t* alpha = picture.alpha ? picture.alpha->Row(y) : nullptr;
    std::uint8_t* to = plane->Row(y);
    for (std::int32_t x = 0; x < plane->width; ++x, pixel += 3) {
      int off = 0;
      for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(pixel[c] - background[c]));
      // A transparent pixel counts as fully off: alpha 0 gives 255.
      if (alpha != nullptr) off = std::max(off, 255 - alpha[x]);
      // For example, 5 levels off gives 20; 64 or more levels off clamp to 255.
      to[x] = static_cast<std::uint8_t>(std::min(255, 4 * off));
    }
  }
  return plane;
}

// Counts the ring pixels that are not exactly white or not fully opaque. Inner rows visit only
// their left and right ring columns.
std::int64_t RingOffWhite(const Subject& picture) {
  const Image& bgr = picture.bgr;
  const std::int32_t ring = EdgeRingWidth(bgr.width, bgr.height);
  std::int64_t off = 0;
  for (std::int32_t y = 0; y < bgr.height; ++y) {
    const bool whole_row = y < ring || y >= bgr.height - ring;
    const std::uint8_t* alpha = picture.alpha ? picture.alpha->Row(y) : nullptr;
    for (std::int32_t x = 0; x < bgr.width; ++x) {
      // On inner rows, x jumps from the left ring to the right ring. The max keeps x from ever
      // stepping back.
      if (!whole_row && x == ring) x = std::max(ring, bgr.width - ring);
      const std::uint8_t* p = bgr.Row(y) + 3 * static_cast<std::size_t>(x);
      // The AND of the three bytes is 255 only when all three are 255. The bool adds 0 or 1 to the
      // count.
      off += (p[0] & p[1] & p[2]) != 255 || (alpha != nullptr && alpha[x] != 255);
    }
  }
  return off;
}

// The larger ratio picks the limiting side. For example, 1200 x 800 on 1600 x 1600 gives max(0.75,
// 0.5), which is 75 %.
double FillOf(double width, double height, const ListingCheck& check) {
  return 100.0 * std::max(width / check.width, height / check.height);
}

ListingCheck Check(std::span<const std::uint8_t> file, const ListingRules& rules, const MadeFacts* made) {
  ListingCheck check;
  check.bytes = file.size();
  Outcome<Subject> picture = DecodeSubject(file);
  // When decoding fails, only bytes and the failure are set.
  if (!picture) {
    check.failure = picture.failure();
    return check;
  }
  check.width = picture->bgr.width;
  check.height = picture->bgr.height;
  if (made != nullptr) check.cut_by_photo = made->touches_frame;
  // The ring is checked only when the background is exactly white.
  if (rules.background && *rules.background == std::array<std::uint8_t, 3>{255, 255, 255})
    check.ring_off_white = RingOffWhite(*picture);

  // A known placement takes precedence over measuring pixels, which cannot separate a shadow or
  // scene from the product.
  if (made != nullptr && made->placement) {
    const ProductPlacement& laid = *made->placement;
    check.fill_percent = FillOf(laid.width, laid.height, check);
    check.fill_as_laid = true;
    // Within half a pixel of the edge is on it.
    check.touches_edge = rules.fill_percent < 100 && (laid.left < 0.5 || laid.top < 0.5 ||
                                                      laid.left + laid.width > check.width - 0.5 ||
                                                      laid.top + laid.height > check.height - 0.5);
  } else if (rules.background) {
    std::optional<Image> plane = StandingOff(*picture, *rules.background);
    if (!plane) {
      check.failure = Failure{FailureKind::kOutOfMemory};
      return check;
    }
    const Outcome<SubjectShape> shape = FindSubjectShape(*plane, 0);
    // Only out of memory aborts. Any other shape failure leaves fill_percent empty, which fill_ok
    // rejects.
    if (!shape && shape.failure().kind == FailureKind::kOutOfMemory) {
      check.failure = shape.failure();
      return check;
    }
    if (shape) {
      check.fill_percent = FillOf(shape->bounds.width, shape->bounds.height, check);
      // A fill of 100 % must reach the edge, so touching counts only below it.
      check.touches_edge = shape->touches_frame() && rules.fill_percent < 100;
    }
  }
  return check;
}

}  // namespace

// For example, 1600 x 1600 gives 16, and 80 x 2000 gives 0, raised to 1.
std::int32_t EdgeRingWidth(std::int32_t width, std::int32_t height) { return std::max(1, std::min(width, height) / 100); }

bool ListingCheck::fill_ok(const ListingRules& rules) const {
  if (!fill_percent || width < 1 || height < 1) return false;
  // The earlier return guards the division. With a shorter side of 200, 4 pixels make 2 points;
  // with 1600 they make 0.25, so the 1 point floor applies.
  const double tolerance = std::max(kFillTolerance, 100.0 * kFillTolerancePixels / std::min(width, height));
  return std::abs(*fill_percent - rules.fill_percent) <= tolerance;
}

bool ListingCheck::passed(const ListingRules& rules) const {
  return !failure && size_ok(rules) && ring_ok() && fill_ok(rules) && bytes_ok(rules) && !touches_edge &&
         !cut_by_photo;
}

ListingCheck CheckListingPicture(std::span<const std::uint8_t> file, const ListingRules& rules, const MadeFacts* made) {
  // A bad_alloc from decoding or from any plane keeps the byte count and reports out of memory.
  try {
    return Check(file, rules, made);
  } catch (const std::bad_alloc&) {
    ListingCheck check;
    check.bytes = file.size();
    check.failure = Failure{FailureKind::kOutOfMemory};
    return check;
  }
}

}  // namespace quorlin
