/*
 * Turns a green- or blue-screen subject into a reusable plan, then applies that plan to composite
 * over a scene or to cut the subject out. PlanScreenKey validates the subject and takes the key
 * colour from the settings or searches the picture for it. It then estimates the clean screen per
 * cell, settles the clip range and fills a five-plane cell grid. The two apply functions accept
 * only a plan whose grid matches the subject's size. They step y downward through the rows,
 * feeding each interpolated row to the row kernels, and report running out of memory as no result.
 */
#include "core/composite/screen_key.h"

#include <algorithm>
#include <new>

#include "core/composite/screen_background.h"
#include "core/composite/screen_clips.h"
#include "core/composite/screen_colour.h"

namespace quorlin {
namespace {

// Planes of the grid PlanScreenKey fills: the clean screen's three channels copied from the
// background, the gain and the despill weight.
enum Plane { kBlue = 0, kGreen = 1, kRed = 2, kGain = 3, kSpill = 4, kPlanes = 5 };

// The buffer check divides before it multiplies, so (height - 1) full strides plus one unpadded
// row is compared without overflowing size_t.
bool ImageHolds(const Image& image, int channels) {
  if (image.channels != channels || image.width < 1 || image.height < 1 || image.width > kMaxPictureSide ||
      image.height > kMaxPictureSide || static_cast<std::int64_t>(image.width) * image.height > kMaxPicturePixels)
    return false;
  const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
  return image.stride >= row && image.bytes.size() / image.stride >= static_cast<std::size_t>(image.height - 1) &&
         image.bytes.size() - static_cast<std::size_t>(image.height - 1) * image.stride >= row;
}

// A missing alpha passes; a present one must be one channel and exactly the colour picture's size.
bool SubjectHolds(const Subject& subject) {
  if (!ImageHolds(subject.bgr, 3)) return false;
  if (!subject.alpha) return true;
  return ImageHolds(*subject.alpha, 1) && subject.alpha->width == subject.bgr.width &&
         subject.alpha->height == subject.bgr.height;
}

// Runs `body` and turns running out of memory into no result.
template <typename Body>
std::optional<CompositeResult> Guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

ScreenKeyPlan PlanScreenKey(const Subject& subject, const ScreenKeySettings& settings) {
  ScreenKeyPlan plan;
  ScreenKeyReport& report = plan.report_;
  // Every early return leaves the plan's cells unset and names its reason in the report's status.
  if (!SubjectHolds(subject)) {
    report.status = ScreenKeyStatus::kBadSubject;
    return plan;
  }
  const Image* alpha = subject.alpha ? &*subject.alpha : nullptr;
  try {
    std::optional<ScreenColour> key;
    if (settings.key) {
      const ColorValue k = *settings.key;
      key = MakeScreenColour((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF);
    } else {
      key = FindScreenColour(subject.bgr, alpha);
      // key_found is set only when the key was searched for, not when the settings gave it.
      report.key_found = true;
    }
    if (!key) {
      report.status = ScreenKeyStatus::kNoKey;
      return plan;
    }
    // Packs the key with index 2 in the low byte and index 0 in bits 16 to 23.
    report.key = key->bgr[2] | (key->bgr[1] << 8) | (key->bgr[0] << 16);
    report.key_excess = key->excess;
    if (key->excess < kMinScreenExcess) {
      report.status = ScreenKeyStatus::kGreyKey;
      return plan;
    }

    // A background that cannot be estimated is reported as running out of memory.
    std::optional<ScreenBackground> background = EstimateScreenBackground(subject.bgr, alpha, *key);
    if (!background) {
      report.status = ScreenKeyStatus::kOutOfMemory;
      return plan;
    }
    report.screen_seen = background->clean_cells > 0;

    const ScreenClips found = ChooseScreenClips(background->raw_histogram);
    // True when either clip falls back to the one chosen from the histogram.
    report.clips_found = !settings.clip_low || !settings.clip_high;
    report.clip_low = std::clamp(settings.clip_low.value_or(found.low), -500, 1500);
    report.clip_high = std::clamp(settings.clip_high.value_or(found.high), -500, 1500);
    // The clips must leave a ramp between them; an empty one would divide
    // by zero.
    if (report.clip_high < report.clip_low + 1) report.clip_high = report.clip_low + 1;
    report.spill = std::clamp(settings.spill, 0, 100);

    const std::int64_t range = report.clip_high - report.clip_low;
    plan.rule_.dominant = key->dominant;
    // For example, clips 0 and 1000 give range 1000 and offset 4096, so a pixel with no excess is
    // fully opaque.
    plan.rule_.offset = static_cast<std::int32_t>(4096 * (1000 - report.clip_low) / range);

    const CellGrid& screen = background->cells;
    std::optional<CellGrid> cells = CellGrid::Make(screen.width(), screen.height(), screen.cell(), kPlanes);
    if (!cells) {
      report.status = ScreenKeyStatus::kOutOfMemory;
      return plan;
    }
    // A local screen much duller than the key is no screen to measure
    // against; keeping its excess above a quarter of the key's bounds the
    // gain.
    const std::int64_t min_excess16 = 16 * std::max(kMinScreenExcess / 2, key->excess / 4);
    for (std::int32_t r = 0; r < cells->rows(); ++r) {
      for (std::int32_t c = 0; c < cells->columns(); ++c) {
        for (int channel = 0; channel < 3; ++channel) cells->At(channel, c, r) = screen.At(channel, c, r);
        const std::int64_t excess16 = std::max<std::int64_t>(screen.At(ScreenBackground::kExcess, c, r), min_excess16);
        // With a cell excess of 100 (1600 in sixteenths) and range 1000, gain is 10485. A pixel
        // with the same excess then gets a12 = 4096 - (100 * 10485 >> 8) = 1, nearly transparent.
        cells->At(kGain, c, r) = static_cast<std::int32_t>((std::int64_t{4096} * 256 * 1000 * 16) / (excess16 * range));
        cells->At(kSpill, c, r) = screen.At(ScreenBackground::kNearScreen, c, r) * report.spill / 100;
      }
    }
    plan.cells_ = std::move(cells);
  } catch (const std::bad_alloc&) {
    report.status = ScreenKeyStatus::kOutOfMemory;
  }
  return plan;
}

namespace {

// The interpolated planes of each row in turn, ready for the row kernels.
class PlanRows {
 public:
  PlanRows(const Subject& subject, const CellGrid& cells) : subject_(subject), rows_(cells) {}

  // Callers step y from 0 upward; the row's planes come from the interpolator just advanced to y.
  ScreenRow Advance(std::int32_t y) {
    rows_.Advance(y);
    ScreenRow row;
    row.bgr = subject_.bgr.Row(y);
    row.alpha = subject_.alpha ? subject_.alpha->Row(y) : nullptr;
    for (int c = 0; c < 3; ++c) row.screen[c] = rows_.Plane(c);
    row.gain = rows_.Plane(kGain);
    row.spill = rows_.Plane(kSpill);
    return row;
  }

 private:
  const Subject& subject_;
  CellGridRows rows_;
};

// The grid must match the subject in both width and height, because rows are read at the subject's
// width.
bool PlanFits(const ScreenKeyPlan& plan, const CellGrid* cells, const Subject& subject) {
  return plan.ready() && cells != nullptr && SubjectHolds(subject) && cells->width() == subject.bgr.width &&
         cells->height() == subject.bgr.height;
}

}  // namespace

std::optional<CompositeResult> ScreenKeyOverScene(Subject&& subject_in, const Image& canvas, const ScreenKeyPlan& plan,
                                                  bool want_mask) {
  return Guarded([&]() -> std::optional<CompositeResult> {
    // The subject is taken before any check, so the caller's subject is consumed even when no
    // result comes back.
    Subject subject = std::move(subject_in);
    const CellGrid* cells = plan.cells_ ? &*plan.cells_ : nullptr;
    if (!PlanFits(plan, cells, subject) || !ImageHolds(canvas, 3) || canvas.width != subject.bgr.width ||
        canvas.height != subject.bgr.height)
      return std::nullopt;
    CompositeResult result;
    if (want_mask) {
      result.mask = NewImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    PlanRows rows(subject, *cells);
    for (std::int32_t y = 0; y < subject.bgr.height; ++y) {
      const ScreenRow row = rows.Advance(y);
      // The output row is the subject's own row: each pixel is read before it is written, so the
      // composite replaces it in place.
      ScreenCompositeRow(row, plan.rule_, canvas.Row(y), subject.bgr.Row(y),
                         result.mask ? result.mask->Row(y) : nullptr, width);
    }
    // The file's opacity is already folded into the composite, so it is dropped and the colour
    // picture becomes the result.
    subject.alpha.reset();
    result.picture = std::move(subject.bgr);
    return result;
  });
}

std::optional<CompositeResult> ScreenKeyCutOut(Subject&& subject_in, const ScreenKeyPlan& plan, bool want_mask) {
  return Guarded([&]() -> std::optional<CompositeResult> {
    Subject subject = std::move(subject_in);
    const CellGrid* cells = plan.cells_ ? &*plan.cells_ : nullptr;
    if (!PlanFits(plan, cells, subject)) return std::nullopt;
    CompositeResult result;
    // The cut-out goes into a new four-channel image; the subject's colour picture is discarded.
    std::optional<Image> bgra = NewImage(subject.bgr.width, subject.bgr.height, 4);
    if (!bgra) return std::nullopt;
    if (want_mask) {
      result.mask = NewImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    PlanRows rows(subject, *cells);
    for (std::int32_t y = 0; y < subject.bgr.height; ++y) {
      const ScreenRow row = rows.Advance(y);
      ScreenCutOutRow(row, plan.rule_, bgra->Row(y), result.mask ? result.mask->Row(y) : nullptr, width);
    }
    result.picture = std::move(*bgra);
    return result;
  });
}

}  // namespace quorlin
