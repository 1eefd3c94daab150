#include "core/key/screen/screen_key.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/image/no_result_on_out_of_memory.h"
#include "core/key/screen/screen_background.h"
#include "core/key/screen/screen_clips.h"
#include "core/key/screen/screen_colour.h"
#include "core/key/screen/screen_edge_projection.h"
#include "core/key/screen/screen_guided_opacity.h"
#include "core/key/screen/screen_key_rows.h"

namespace quorlin {
namespace {

// The largest gain: 255 times it, less the offset, fits in 32 bits. With
// the clips at least kMinRamp apart no gain comes near it.
constexpr std::int64_t kMaxGain = std::int64_t{1} << 22;
constexpr int kMinRamp = 25;
// How far below the high clip (thousandths of raw opacity) the opacity
// starts its climb to solid. Solid subjects that carry a little of the
// screen's colour, or its spill, read from about 0.85 up; veils and smoke
// below it keep the opacity colour difference gives them (measured on the
// keying benchmark's tuning pictures: a linear ramp from the low clip to
// the high one made 30-70 % veils a tenth too opaque).
constexpr int kSolidStretch = 50;
// Below this raw opacity (thousandths) a pixel made solid still shows the
// screen through it and is despilled as a veil is. A pale pink veil at
// 70 % over green reads between 0.9 and 0.95; solid subjects' own faint
// tints of the screen's colour, a few levels of excess, mostly read above
// it. On the keying benchmark's tuning pictures, 0.94 leaves such a veil
// its green; 0.95 clears it as well as despilling every pixel with any
// excess does, and costs the blue screens' subjects their own blue alike
// (0.02 dB).
constexpr int kVeilRead = 950;

// The planes of the plan's control grid.
enum ControlPlane { kGain = 0, kSpill = 1, kOffset = 2, kControlPlanes = 3 };

// How the low clip follows the clean screen: a cell whose samples were
// clean screen in at least this share (of 256) keeps the open screen's
// clip, one with none the covered screen's, and shares between blend.
// Shares are relative to open screen's (screen_background.h); the noise
// moves them by a little, so three quarters of it is open screen enough.
constexpr std::int64_t kOpenShare = 192;

}  // namespace

ScreenKeyPlan PlanScreenKey(const Subject& subject, const ScreenKeySettings& settings) {
  ScreenKeyPlan plan;
  ScreenKeyReport& report = plan.report_;
  if (!SubjectHolds(subject)) {
    report.status = ScreenKeyStatus::kBadSubject;
    return plan;
  }
  const Image* alpha = subject.alpha ? &*subject.alpha : nullptr;
  try {
    std::optional<ScreenColour> key;
    if (settings.key) {
      const ColourValue k = *settings.key;
      key = MakeScreenColour((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF);
    } else {
      key = FindScreenColour(subject.bgr, alpha);
      report.key_found = true;
    }
    if (!key) {
      report.status = ScreenKeyStatus::kNoKey;
      return plan;
    }
    report.key = key->bgr[2] | (key->bgr[1] << 8) | (key->bgr[0] << 16);
    report.key_excess = key->excess;
    if (key->excess < kMinScreenExcess) {
      report.status = ScreenKeyStatus::kGreyKey;
      return plan;
    }

    // A named key picks the screen; the picture gives its colour.
    const ScreenColour screen_colour = report.key_found ? *key : ScreenColourLike(subject.bgr, alpha, *key);
    std::optional<ScreenBackground> background = EstimateScreenBackground(subject.bgr, alpha, screen_colour);
    if (!background) {
      report.status = ScreenKeyStatus::kOutOfMemory;
      return plan;
    }
    report.screen_seen = background->clean_cells > 0;

    const ScreenClips found = ChooseScreenClips(background->raw_histogram);
    report.clips_found = !settings.clip_low || !settings.clip_high;
    report.clip_low = std::clamp(settings.clip_low.value_or(found.low), -500, 1500);
    report.clip_low_covered = std::clamp(settings.clip_low.value_or(found.low_covered), -500, 1500);
    report.clip_high = std::clamp(settings.clip_high.value_or(found.high), -500, 1500);
    // The clips must leave a ramp between them: an empty one would divide
    // by zero, and a very steep one would need gains beyond 32 bits.
    const int highest_low = std::max(report.clip_low, report.clip_low_covered);
    if (report.clip_high < highest_low + kMinRamp) report.clip_high = highest_low + kMinRamp;
    report.spill = std::clamp(settings.spill, 0, 100);
    report.refine_edges = settings.refine_edges;
    plan.dominant_ = key->dominant;

    // The control values take the low clip off and leave the rest of the
    // raw opacity as it is; the ramp pulls its last stretch below the high
    // clip up to solid (OpacityRamp). Measured against the open screen's
    // low clip: where the subject covers the screen the clip is lower, and
    // a pixel there reaches solid within a few thousandths of the high clip.
    const std::int64_t top = std::max(1000, report.clip_high);
    const std::int64_t span = top - report.clip_low;
    const std::int64_t high = 4096 * (report.clip_high - report.clip_low) / span;
    const std::int64_t knee = 4096 * std::max<std::int64_t>(report.clip_high - kSolidStretch - report.clip_low, 0) / span;
    const std::int64_t veil = 4096 * std::max<std::int64_t>(kVeilRead - report.clip_low, 0) / span;
    plan.ramp_ = {static_cast<std::int32_t>(knee),
                  static_cast<std::int32_t>(std::min<std::int64_t>((4096 - knee) * 256 / std::max<std::int64_t>(high - knee, 1),
                                                                   OpacityRamp::kMaxSteepness)),
                  static_cast<std::int32_t>(std::min<std::int64_t>(veil, 4096))};

    const CellGrid& screen = background->cells;
    std::optional<CellGrid> colours = CellGrid::Make(screen.width(), screen.height(), screen.cell(), 3);
    std::optional<CellGrid> control = CellGrid::Make(screen.width(), screen.height(), screen.cell(), kControlPlanes);
    if (!colours || !control) {
      report.status = ScreenKeyStatus::kOutOfMemory;
      return plan;
    }
    // A local screen much duller than the picture's screen colour is no
    // screen to measure against; keeping its excess above a quarter of that
    // colour's bounds the gain.
    const std::int64_t min_excess16 = 16 * std::max(kMinScreenExcess / 2, screen_colour.excess / 4);
    for (std::int32_t r = 0; r < screen.rows(); ++r) {
      for (std::int32_t c = 0; c < screen.columns(); ++c) {
        for (int channel = 0; channel < 3; ++channel) colours->At(channel, c, r) = screen.At(channel, c, r);
        const std::int64_t excess16 = std::max<std::int64_t>(screen.At(ScreenBackground::kExcess, c, r), min_excess16);
        const std::int64_t clean = std::min<std::int64_t>(screen.At(ScreenBackground::kClean, c, r), kOpenShare);
        const std::int64_t low =
            report.clip_low_covered + (report.clip_low - report.clip_low_covered) * clean / kOpenShare;
        const std::int64_t range = top - low;
        control->At(kOffset, c, r) = static_cast<std::int32_t>(4096 * (1000 - low) / range);
        // Bounded so that the row keyer's excess (at most 255) times the
        // gain stays within 32 bits, however close the clips.
        control->At(kGain, c, r) = static_cast<std::int32_t>(
            std::min<std::int64_t>((std::int64_t{4096} * 256 * 1000 * 16) / (excess16 * range), kMaxGain));
        control->At(kSpill, c, r) = screen.At(ScreenBackground::kNearScreen, c, r) * report.spill / 100;
      }
    }
    plan.screen_ = std::move(colours);
    plan.control_ = std::move(control);
  } catch (const std::bad_alloc&) {
    report.status = ScreenKeyStatus::kOutOfMemory;
  }
  return plan;
}

namespace {

// The interpolated grids of each row in turn, ready for the row keyer. The
// clean screen's colours and the control values advance apart, each down
// the rows in its own turn.
class PlanRows {
 public:
  // Keeps the clean screen's colours of the `screen_kept` latest groups of
  // four rows advanced to, for ScreenBehind.
  PlanRows(const Subject& subject, PartOrigin origin, const CellGrid& screen, const CellGrid& control,
           std::int32_t screen_kept = 1)
      : subject_(subject),
        origin_(origin),
        screen_skip_(static_cast<std::size_t>(origin.left) * static_cast<std::size_t>(screen.planes())),
        screen_(screen, CellGridRows::Layout::kInterleaved, screen_kept),
        control_(control, CellGridRows::Layout::kPlanes) {}

  // Row y of the subject, which is row origin.top + y of the whole: the
  // clean screen's colours alone, for a row whose opacities and despill
  // weights were worked out beforehand.
  ScreenRow AdvanceScreen(std::int32_t y) {
    screen_.Advance(origin_.top + y);
    ScreenRow row;
    row.alpha = subject_.alpha ? subject_.alpha->Row(y) : nullptr;
    row.screen = screen_.Values() + screen_skip_;
    return row;
  }

  // As AdvanceScreen(y) for a row a few rows behind the last one advanced
  // to, within the kept groups of four rows: the colours interpolated for
  // it then.
  ScreenRow ScreenBehind(std::int32_t y) const {
    ScreenRow row;
    row.alpha = subject_.alpha ? subject_.alpha->Row(y) : nullptr;
    row.screen = screen_.Values(origin_.top + y) + screen_skip_;
    return row;
  }

  // The control values alone, for the key's opacity and despill weights.
  ScreenControlRow AdvanceControl(std::int32_t y) {
    control_.Advance(origin_.top + y);
    const std::size_t skip = static_cast<std::size_t>(origin_.left);
    ScreenControlRow row;
    row.gain = control_.Plane(kGain) + skip;
    row.near_screen = control_.Plane(kSpill) + skip;
    row.offset = control_.Plane(kOffset) + skip;
    return row;
  }

 private:
  const Subject& subject_;
  PartOrigin origin_;
  std::size_t screen_skip_;
  CellGridRows screen_;
  CellGridRows control_;
};

// Hands every row of `subject` to `key_row(y, row)` in turn, with the
// opacities worked out beforehand: the key's run a few tiles ahead of the
// keying, for the edge stage (screen_edge_projection.h) to look at the
// pixels around each one, and the stage's are taken where it has them;
// the edge stage runs a few rows ahead in turn, for the partly transparent
// ones, and their colours, to be refitted to the brightness around them
// (screen_guided_opacity.h).
template <typename KeyRow>
void KeyEveryRow(Subject& subject, PartOrigin origin, const CellGrid& screen, const CellGrid& control,
                 bool refine_edges, ScreenRowKeyer& keyer, KeyRow&& key_row) {
  const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
  if (!refine_edges) {
    // Each row's own opacities, nothing looked at around them.
    std::vector<std::uint8_t> opacity(width);
    std::vector<std::int16_t> near_screen(width);
    PlanRows rows(subject, origin, screen, control);
    for (std::int32_t y = 0; y < subject.bgr.height; ++y) {
      keyer.KeyOpacity(rows.AdvanceControl(y), subject.bgr.Row(y), opacity.data(), near_screen.data(),
                       width);
      ScreenRow row = rows.AdvanceScreen(y);
      row.key = opacity.data();
      row.near_screen = near_screen.data();
      key_row(y, row);
    }
    return;
  }
  EdgeProjection edges(subject.bgr);
  GuidedOpacity guided(subject.bgr, subject.colour_resolution, origin.left, origin.top);
  std::vector<std::uint8_t> opacity(width);
  // The despill weights of the rows keyed ahead, kept with them so that
  // the control values are interpolated once a row.
  const std::size_t near_rows = static_cast<std::size_t>(
      std::min(EdgeProjection::kRowsAhead + GuidedOpacity::kLead, subject.bgr.height));
  std::vector<std::int16_t> near_screen(near_rows * width);
  const auto near_row = [&](std::int32_t y) { return near_screen.data() + static_cast<std::size_t>(y) % near_rows * width; };
  // The control values advance with the rows keyed ahead, the screen's
  // colours with the edge stage's rows. The rows keyed lag the edge stage's
  // by kLead at most: their colours are kept from it (values change every
  // fourth row only), not interpolated again.
  constexpr std::int32_t kScreenKept = (GuidedOpacity::kLead + 3) / 4 + 1;
  PlanRows rows(subject, origin, screen, control, kScreenKept);
  // The edge stage's screen-lit pixels of the rows in between.
  std::vector<std::vector<EdgeProjection::ScreenLight>> screen_lit(GuidedOpacity::kLead + 1);
  std::int32_t ahead = 0, edged = 0;
  for (std::int32_t y = 0; y < subject.bgr.height; ++y) {
    // The edge stage runs the brightness stage's lead ahead of the keying.
    for (; edged < std::min(subject.bgr.height, y + GuidedOpacity::kLead + 1); ++edged) {
      for (; ahead < edges.KeyRowsNeeded(edged); ++ahead) {
        keyer.KeyOpacity(rows.AdvanceControl(ahead), subject.bgr.Row(ahead), edges.KeyRow(ahead),
                         near_row(ahead), width);
        edges.KeyRowDone(ahead);
      }
      const ScreenRow edge_row = rows.AdvanceScreen(edged);
      edges.Row(edged, edge_row.screen, guided.OpacityRow(edged));
      // The row is read no more by the edge stage once its row is done, so
      // its colours may change here; the brightness stage reads them only
      // after this.
      std::vector<EdgeProjection::ScreenLight>& lit = screen_lit[static_cast<std::size_t>(edged) % screen_lit.size()];
      lit = edges.RowScreenLight();
      for (const EdgeProjection::ScreenLight& pixel : lit)
        keyer.UnmixAt(edge_row, subject.bgr.Row(edged), static_cast<std::size_t>(pixel.x), pixel.opacity);
      guided.OpacityRowDone(edged);
    }
    ScreenRow row = rows.ScreenBehind(y);
    guided.Row(y, opacity.data());
    // A screen-lit pixel the edge stage keeps opaque has had the screen's
    // share taken out of its colour already; it must stay opaque, or the
    // keyer would take it out again.
    for (const EdgeProjection::ScreenLight& pixel : screen_lit[static_cast<std::size_t>(y) % screen_lit.size()])
      opacity[static_cast<std::size_t>(pixel.x)] = 255;
    // An opaque pixel beside a partly transparent one is the rim of a strand
    // or an edge, where the screen's light falls: it is despilled as the
    // partly transparent ones are. The weight of its place alone is low
    // deep in a mass of hair, far from open screen.
    for (const std::int32_t x : guided.OpaqueBeside())
      near_row(y)[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(keyer.partial_spill());
    // A partly transparent pixel is unmixed from its colour fitted to the
    // brightness, which is sharper than the picture's own near a soft edge.
    // Later rows read this row's colours from the brightness stage's copy.
    std::uint8_t* colours = subject.bgr.Row(y);
    for (const GuidedOpacity::FittedColour& pixel : guided.FittedColours()) {
      if (opacity[static_cast<std::size_t>(pixel.x)] == 255) continue;  // screen-lit, unmixed already
      std::memcpy(colours + 3 * static_cast<std::size_t>(pixel.x), pixel.bgr, 3);
    }
    row.key = opacity.data();
    row.near_screen = near_row(y);
    key_row(y, row);
  }
}

bool PlanFits(const ScreenKeyPlan& plan, const CellGrid* screen, const Subject& subject, PartOrigin origin) {
  return plan.ready() && screen != nullptr && SubjectHolds(subject) &&
         PartInside(PicturePart{origin.left, origin.top, subject.bgr.width, subject.bgr.height}, screen->width(),
                    screen->height());
}

}  // namespace

std::optional<CompositeResult> ScreenKeyOverScene(Subject&& subject_in, const Image& canvas, const ScreenKeyPlan& plan,
                                                  bool want_mask, PartOrigin origin) {
  return NoResultOnOutOfMemory([&]() -> std::optional<CompositeResult> {
    Subject subject = std::move(subject_in);
    const CellGrid* screen = plan.screen_ ? &*plan.screen_ : nullptr;
    if (!PlanFits(plan, screen, subject, origin) || !ImageHolds(canvas, 3) || canvas.width != subject.bgr.width ||
        canvas.height != subject.bgr.height)
      return std::nullopt;
    CompositeResult result;
    if (want_mask) {
      result.mask = NewImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    auto keyer = std::make_unique<ScreenRowKeyer>(plan.dominant_, plan.report_.spill * 256 / 100, plan.ramp_);
    const bool refine = plan.report_.refine_edges;
    KeyEveryRow(subject, origin, *screen, *plan.control_, refine, *keyer, [&](std::int32_t y, const ScreenRow& row) {
      keyer->Composite(row, subject.bgr.Row(y), canvas.Row(y), result.mask ? result.mask->Row(y) : nullptr, width);
    });
    subject.alpha.reset();
    result.picture = std::move(subject.bgr);
    return result;
  });
}

std::optional<CompositeResult> ScreenKeyCutOut(Subject&& subject_in, const ScreenKeyPlan& plan, bool want_mask,
                                               PartOrigin origin) {
  return NoResultOnOutOfMemory([&]() -> std::optional<CompositeResult> {
    Subject subject = std::move(subject_in);
    const CellGrid* screen = plan.screen_ ? &*plan.screen_ : nullptr;
    if (!PlanFits(plan, screen, subject, origin)) return std::nullopt;
    CompositeResult result;
    std::optional<Image> bgra = NewImage(subject.bgr.width, subject.bgr.height, 4);
    if (!bgra) return std::nullopt;
    if (want_mask) {
      result.mask = NewImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    auto keyer = std::make_unique<ScreenRowKeyer>(plan.dominant_, plan.report_.spill * 256 / 100, plan.ramp_);
    const bool refine = plan.report_.refine_edges;
    KeyEveryRow(subject, origin, *screen, *plan.control_, refine, *keyer, [&](std::int32_t y, const ScreenRow& row) {
      keyer->CutOut(row, subject.bgr.Row(y), bgra->Row(y), result.mask ? result.mask->Row(y) : nullptr, width);
    });
    result.picture = std::move(*bgra);
    return result;
  });
}

}  // namespace quorlin
