#include "core/key/screen/screen_key.h"

#include <algorithm>
#include <cassert>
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

// How far above the open screen's low clip (a multiple of it) a pixel with
// too few neighbours above 0 is still taken for a speck of the screen's
// noise (ClearSpecks). The low clip is the noise's 1st percentile, some 2.3
// deviations; a speck of up to twice that is cleared.
constexpr std::int64_t kSpeckReach = 2;

// The planes of the plan's control grid.
enum ControlPlane { kGain = 0, kSpill = 1, kGate = 2, kBrightness = 3, kControlPlanes = 4 };

// How the low clip follows the clean screen: a cell whose samples were
// clean screen in at least this share (of 256) keeps the open screen's
// clip, one with none the covered screen's, and shares between blend.
// Shares are relative to open screen's (screen_background.h); the noise
// moves them by a little, so three quarters of it is open screen enough.
constexpr std::int64_t kOpenShare = 192;

// The key named in the settings, or found from the subject's border, into
// the report. None when there is none, or when it is grey.
std::optional<ScreenColour> ChooseKey(const Subject& subject, const ScreenKeySettings& settings,
                                      ScreenKeyReport& report) {
  std::optional<ScreenColour> key;
  if (settings.key) {
    const ColourValue k = *settings.key;
    key = MakeScreenColour((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF);
  } else {
    key = FindScreenColour(subject.bgr, subject.alpha ? &*subject.alpha : nullptr);
    report.key_found = true;
  }
  if (!key) {
    report.status = ScreenKeyStatus::kNoKey;
    return std::nullopt;
  }
  report.key = key->bgr[2] | (key->bgr[1] << 8) | (key->bgr[0] << 16);
  report.key_excess = key->excess;
  if (key->excess < kMinScreenExcess) {
    report.status = ScreenKeyStatus::kGreyKey;
    return std::nullopt;
  }
  return key;
}

// The clips given in the settings, or those the screen's samples suggest,
// into the report with the despill strength and the edge setting.
void ChooseClips(const ScreenKeySettings& settings, const std::vector<std::uint32_t>& raw_histogram,
                 ScreenKeyReport& report) {
  const ScreenClips found = ChooseScreenClips(raw_histogram);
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
  report.keep_shadow = settings.keep_shadow;
  report.reflections = settings.reflections;
  report.shadow_strength = std::clamp(settings.shadow_strength, 0, 100);
}

// The raw opacity (thousandths) the control values map to 4096: 1, or the
// high clip where that lies above it.
std::int64_t RampTop(const ScreenKeyReport& report) { return std::max(1000, report.clip_high); }

// The control values leave the raw opacity as it is, scaled so that the
// top is 4096, and clear what lies below the low clip; the ramp pulls its
// last stretch below the high clip up to solid (OpacityRamp).
OpacityRamp MakeRamp(const ScreenKeyReport& report) {
  const std::int64_t top = RampTop(report);
  const std::int64_t high = 4096 * report.clip_high / top;
  const std::int64_t knee = 4096 * std::max<std::int64_t>(report.clip_high - kSolidStretch, 0) / top;
  const std::int64_t veil = 4096 * std::max<std::int64_t>(kVeilRead, 0) / top;
  const std::int64_t steepness =
      std::min<std::int64_t>((4096 - knee) * 256 / std::max<std::int64_t>(high - knee, 1), OpacityRamp::kMaxSteepness);
  OpacityRamp ramp{static_cast<std::int32_t>(knee), static_cast<std::int32_t>(steepness),
          static_cast<std::int32_t>(std::min<std::int64_t>(veil, 4096)), static_cast<std::int32_t>(4096 * 1000 / top)};
  return ramp;
}

// The control values of the cell (c, r) of the clean screen's grid, for the
// row keyer (ScreenControlRow). A local screen much duller than the
// picture's screen colour is no screen to measure against: its excess is
// taken as at least `min_excess16`, which bounds the gain.
void SetCellControl(const CellGrid& screen, std::int32_t c, std::int32_t r, std::int64_t min_excess16,
                    const ScreenKeyReport& report, CellGrid& control) {
  const std::int64_t excess16 = std::max<std::int64_t>(screen.At(ScreenBackground::kExcess, c, r), min_excess16);
  // The low clip follows the share of clean screen in the cell.
  const std::int64_t clean = std::min<std::int64_t>(screen.At(ScreenBackground::kClean, c, r), kOpenShare);
  const std::int64_t low = report.clip_low_covered + (report.clip_low - report.clip_low_covered) * clean / kOpenShare;
  const std::int64_t top = RampTop(report);
  // At least 0: a pixel with the screen's full excess or more is clear
  // whatever the clip.
  control.At(kGate, c, r) = static_cast<std::int32_t>(std::max<std::int64_t>(4096 * low / top, 0));
  // Bounded so that the row keyer's excess (at most 255) times the gain
  // stays within 32 bits.
  control.At(kGain, c, r) = static_cast<std::int32_t>(
      std::min<std::int64_t>((std::int64_t{4096} * 256 * 1000 * 16) / (excess16 * top), kMaxGain));
  control.At(kSpill, c, r) = screen.At(ScreenBackground::kNearScreen, c, r) * report.spill / 100;
  control.At(kBrightness, c, r) = (29 * screen.At(ScreenBackground::kBlue, c, r) +
                                   150 * screen.At(ScreenBackground::kGreen, c, r) +
                                   77 * screen.At(ScreenBackground::kRed, c, r)) >> 8;
}

// The plan's grids from the clean screen's: its colours, and the control
// values of each cell. False when the memory cannot be had.
bool MakePlanGrids(const CellGrid& screen, const ScreenColour& screen_colour, const ScreenKeyReport& report,
                   std::optional<CellGrid>& colours, std::optional<CellGrid>& control) {
  colours = CellGrid::Make(screen.width(), screen.height(), screen.cell(), 3);
  control = CellGrid::Make(screen.width(), screen.height(), screen.cell(), kControlPlanes);
  if (!colours || !control) return false;
  // Keeping a local screen's excess above a quarter of the screen colour's.
  const std::int64_t min_excess16 = 16 * std::max(kMinScreenExcess / 2, screen_colour.excess / 4);
  for (std::int32_t r = 0; r < screen.rows(); ++r) {
    for (std::int32_t c = 0; c < screen.columns(); ++c) {
      for (int channel = 0; channel < 3; ++channel) colours->At(channel, c, r) = screen.At(channel, c, r);
      SetCellControl(screen, c, r, min_excess16, report, *control);
    }
  }
  return true;
}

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
    const std::optional<ScreenColour> key = ChooseKey(subject, settings, report);
    if (!key) return plan;
    // A named key picks the screen; the picture gives its colour.
    const ScreenColour screen_colour = report.key_found ? *key : ScreenColourLike(subject.bgr, alpha, *key);
    const std::optional<ScreenBackground> background =
        EstimateScreenBackground(subject.bgr, alpha, screen_colour, settings.keep_shadow);
    if (!background) {
      report.status = ScreenKeyStatus::kOutOfMemory;
      return plan;
    }
    report.screen_seen = background->clean_cells > 0;
    ChooseClips(settings, background->raw_histogram, report);
    plan.dominant_ = key->dominant;
    plan.ramp_ = MakeRamp(report);
    // Specks are read up to twice the open screen's low clip: the noise's
    // tail reaches that far, a faint subject's pixels hardly ever stand
    // alone.
    plan.speck_below_ = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
        std::int64_t{255} * std::max(report.clip_low, 0) * kSpeckReach / RampTop(report), 0, 255));
    if (!MakePlanGrids(background->cells, screen_colour, report, plan.screen_, plan.control_)) {
      plan.screen_.reset();
      plan.control_.reset();
      report.status = ScreenKeyStatus::kOutOfMemory;
    }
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
    row.gate = control_.Plane(kGate) + skip;
    row.brightness = control_.Plane(kBrightness) + skip;
    return row;
  }

 private:
  const Subject& subject_;
  PartOrigin origin_;
  std::size_t screen_skip_;
  CellGridRows screen_;
  CellGridRows control_;
};

// Every row's opacities from colour difference alone, nothing looked at
// around them but the specks (ClearSpecks): each row keyed one row ahead.
class RowsAsRead {
 public:
  RowsAsRead(const Subject& subject, PartOrigin origin, const CellGrid& screen, const CellGrid& control,
             ScreenRowKeyer& keyer, std::uint8_t faint)
      : subject_(subject),
        width_(static_cast<std::size_t>(subject.bgr.width)),
        height_(subject.bgr.height),
        faint_(faint),
        keyer_(keyer),
        rows_(subject, origin, screen, control),
        read_(3 * width_),
        opacity_(width_),
        beside_solid_(width_),
        near_screen_(2 * width_) {}

  // Row y, ready for the row keyer; call for y = 0, 1, 2...
  ScreenRow Row(std::int32_t y) {
    for (; read_rows_ <= std::min(y + 1, height_ - 1); ++read_rows_) {
      keyer_.KeyOpacity(rows_.AdvanceControl(read_rows_), subject_.bgr.Row(read_rows_), Read(read_rows_),
                        NearScreen(read_rows_), width_);
    }
    ClearSpecks(y > 0 ? Read(y - 1) : nullptr, Read(y), y + 1 < height_ ? Read(y + 1) : nullptr, faint_,
                opacity_.data(), beside_solid_.data(), width_);
    ScreenRow row = rows_.AdvanceScreen(y);
    row.key = opacity_.data();
    row.near_screen = NearScreen(y);
    row.beside_solid = beside_solid_.data();
    return row;
  }

 private:
  std::uint8_t* Read(std::int32_t y) { return read_.data() + static_cast<std::size_t>(y % 3) * width_; }
  std::int16_t* NearScreen(std::int32_t y) { return near_screen_.data() + static_cast<std::size_t>(y % 2) * width_; }

  const Subject& subject_;
  std::size_t width_;
  std::int32_t height_;
  std::uint8_t faint_;
  ScreenRowKeyer& keyer_;
  PlanRows rows_;
  // The key's opacities as read, of the last three rows keyed; the row
  // given back, its specks cleared, and its pixels beside solid ones; the
  // despill weights of the last two.
  std::vector<std::uint8_t> read_;
  std::vector<std::uint8_t> opacity_;
  std::vector<std::uint8_t> beside_solid_;
  std::vector<std::int16_t> near_screen_;
  std::int32_t read_rows_ = 0;
};

// Every row's opacities looked at again around it, by the edge stage
// (screen_edge_projection.h) and then the brightness stage
// (screen_guided_opacity.h). Three cursors go down the rows, each ahead of
// the next: the key's opacities run a few tiles ahead of the edge stage,
// which looks at the pixels around each one; the edge stage runs the
// brightness stage's lead ahead of the row keyed, which the brightness
// stage gives back refitted together with its colours.
class RefinedRows {
 public:
  RefinedRows(Subject& subject, PartOrigin origin, const CellGrid& screen, const CellGrid& control,
              ScreenRowKeyer& keyer, std::uint8_t faint, bool keep_shadow, bool reflections)
      : subject_(subject),
        width_(static_cast<std::size_t>(subject.bgr.width)),
        height_(subject.bgr.height),
        faint_(faint),
        keep_shadow_(keep_shadow),
        reflections_(reflections),
        keyer_(keyer),
        edges_(subject.bgr, keep_shadow),
        guided_(subject.bgr, subject.colour_resolution, origin.left, origin.top),
        rows_(subject, origin, screen, control, kScreenKept),
        opacity_(width_),
        read_(3 * width_),
        near_rows_(static_cast<std::size_t>(std::min(EdgeProjection::kRowsAhead + GuidedOpacity::kLead + 1, height_))),
        near_screen_(near_rows_ * width_),
        beside_solid_(keep_shadow ? near_rows_ * width_ : 0),
        row_least_(reflections ? kLeastRows * width_ : 0),
        least_(reflections ? width_ : 0),
        screen_lit_(GuidedOpacity::kLead + 1) {}

  // Row y, ready for the row keyer; call for y = 0, 1, 2... The subject's
  // row y may be overwritten once it is keyed, and must not be before.
  ScreenRow Row(std::int32_t y) {
    assert(y == keyed_ && y < height_);
    for (; edged_ < std::min(height_, y + GuidedOpacity::kLead + 1); ++edged_) EdgeRow(edged_);
    ScreenRow row = rows_.ScreenBehind(y);
    BrightnessRow(y);
    row.key = opacity_.data();
    row.near_screen = NearScreen(y);
    row.beside_solid = keep_shadow_ ? BesideSolid(y) : nullptr;
    ++keyed_;
    return row;
  }

 private:
  // The control values advance with the rows keyed ahead, the screen's
  // colours with the edge stage's rows. The rows keyed lag the edge stage's
  // by kLead at most: their colours are kept from it (values change every
  // fourth row only), not interpolated again.
  static constexpr std::int32_t kScreenKept = (GuidedOpacity::kLead + 3) / 4 + 1;

  // The despill weights of the rows keyed ahead, kept with them so that
  // the control values are interpolated once a row.
  std::int16_t* NearScreen(std::int32_t y) {
    return near_screen_.data() + static_cast<std::size_t>(y) % near_rows_ * width_;
  }
  // Whether each pixel of the rows keyed ahead has a neighbour the key
  // read solid, kept with them.
  std::uint8_t* BesideSolid(std::int32_t y) {
    return beside_solid_.data() + static_cast<std::size_t>(y) % near_rows_ * width_;
  }
  // The key's opacities as read, of the last three rows keyed.
  std::uint8_t* Read(std::int32_t y) { return read_.data() + static_cast<std::size_t>(y % 3) * width_; }
  std::vector<EdgeProjection::ScreenLight>& ScreenLit(std::int32_t y) {
    return screen_lit_[static_cast<std::size_t>(y) % screen_lit_.size()];
  }

  // The edge stage's row y, once the key's opacities it reads are in. Its
  // screen-lit pixels are unmixed here: the row is read no more by the edge
  // stage once its row is done, so its colours may change; the brightness
  // stage reads them only after this.
  void EdgeRow(std::int32_t y) {
    for (; ahead_ < edges_.KeyRowsNeeded(y); ++ahead_) {
      // Keyed a row further ahead: a row's specks are cleared once the
      // rows either side are read.
      for (; read_rows_ <= std::min(ahead_ + 1, height_ - 1); ++read_rows_) {
        keyer_.KeyOpacity(rows_.AdvanceControl(read_rows_), subject_.bgr.Row(read_rows_), Read(read_rows_),
                          NearScreen(read_rows_), width_);
      }
      ClearSpecks(ahead_ > 0 ? Read(ahead_ - 1) : nullptr, Read(ahead_),
                  ahead_ + 1 < height_ ? Read(ahead_ + 1) : nullptr, faint_, edges_.KeyRow(ahead_),
                  keep_shadow_ ? BesideSolid(ahead_) : nullptr, width_);
      edges_.KeyRowDone(ahead_);
    }
    const ScreenRow edge_row = rows_.AdvanceScreen(y);
    edges_.Row(y, edge_row.screen, guided_.OpacityRow(y));
    std::vector<EdgeProjection::ScreenLight>& lit = ScreenLit(y);
    lit = edges_.RowScreenLight();
    if (reflections_) InsideRow(y, edge_row.screen, lit);
    for (const EdgeProjection::ScreenLight& pixel : lit)
      keyer_.UnmixAt(edge_row, subject_.bgr.Row(y), static_cast<std::size_t>(pixel.x), pixel.opacity);
    guided_.OpacityRowDone(y);
  }

  // With reflections: the pixels of row y whose key reads at least
  // kInsideOpacity over the square of kInsideReach around them become
  // solid, to be unmixed as at the edge stage's opacity (added to `lit`),
  // and are despilled as partly transparent ones are. A shadow kept stays
  // the shadow it is: a pixel that is the screen `screen` darkened in
  // proportion is left alone then. (A black glossy subject looks the
  // same, so without a shadow to keep, it is not.)
  void InsideRow(std::int32_t y, const std::int32_t* screen, std::vector<EdgeProjection::ScreenLight>& lit) {
    // The least opacity of each row along kInsideReach either side, each
    // row once; then down the square's rows (within the picture).
    for (; least_rows_ <= std::min(y + kInsideReach, height_ - 1); ++least_rows_)
      LeastAlong(edges_.KeyRow(least_rows_), RowLeast(least_rows_), width_);
    std::memcpy(least_.data(), RowLeast(y), width_);
    for (std::int32_t j = std::max(y - kInsideReach, 0); j <= std::min(y + kInsideReach, height_ - 1); ++j)
      LeastOf(RowLeast(j), least_.data(), width_);
    std::uint8_t* opacity = guided_.OpacityRow(y);
    std::int16_t* near_screen = NearScreen(y);
    for (std::size_t x = 0; x < width_; ++x) {
      if (least_[x] < kInsideOpacity) continue;
      near_screen[x] = static_cast<std::int16_t>(keyer_.partial_spill());
      if (opacity[x] == 255) continue;
      if (keep_shadow_ && DarkenedScreen(subject_.bgr.Row(y) + 3 * x, screen + 3 * x)) continue;
      lit.push_back(EdgeProjection::ScreenLight{static_cast<std::int32_t>(x), opacity[x]});
      opacity[x] = 255;
    }
  }
  std::uint8_t* RowLeast(std::int32_t y) {
    return row_least_.data() + static_cast<std::size_t>(y % kLeastRows) * width_;
  }

  // The brightness stage's row y into opacity_, and its weights and colours
  // into the row's.
  void BrightnessRow(std::int32_t y) {
    guided_.Row(y, opacity_.data());
    // A screen-lit pixel the edge stage keeps opaque has had the screen's
    // share taken out of its colour already; it must stay opaque, or the
    // keyer would take it out again.
    for (const EdgeProjection::ScreenLight& pixel : ScreenLit(y)) opacity_[static_cast<std::size_t>(pixel.x)] = 255;
    // An opaque pixel beside a partly transparent one is the rim of a strand
    // or an edge, where the screen's light falls: it is despilled as the
    // partly transparent ones are. The weight of its place alone is low
    // deep in a mass of hair, far from open screen.
    std::int16_t* near_screen = NearScreen(y);
    for (const std::int32_t x : guided_.OpaqueBeside())
      near_screen[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(keyer_.partial_spill());
    // A partly transparent pixel is unmixed from its colour fitted to the
    // brightness, which is sharper than the picture's own near a soft edge.
    // Later rows read this row's colours from the brightness stage's copy.
    std::uint8_t* colours = subject_.bgr.Row(y);
    for (const GuidedOpacity::FittedColour& pixel : guided_.FittedColours()) {
      if (opacity_[static_cast<std::size_t>(pixel.x)] == 255) continue;  // screen-lit, unmixed already
      std::memcpy(colours + 3 * static_cast<std::size_t>(pixel.x), pixel.bgr, 3);
    }
  }

  Subject& subject_;
  std::size_t width_;
  std::int32_t height_;
  std::uint8_t faint_;
  bool keep_shadow_;
  bool reflections_;
  ScreenRowKeyer& keyer_;
  EdgeProjection edges_;
  GuidedOpacity guided_;
  PlanRows rows_;
  std::vector<std::uint8_t> opacity_;
  std::vector<std::uint8_t> read_;
  std::size_t near_rows_;
  std::vector<std::int16_t> near_screen_;
  std::vector<std::uint8_t> beside_solid_;
  // With reflections: the key's least opacity along each row of the last
  // kLeastRows, and down the square of the row at hand.
  static constexpr std::int32_t kLeastRows = 2 * kInsideReach + 2;
  std::vector<std::uint8_t> row_least_;
  std::vector<std::uint8_t> least_;
  std::int32_t least_rows_ = 0;
  // The edge stage's screen-lit pixels of the rows between it and the row
  // keyed.
  std::vector<std::vector<EdgeProjection::ScreenLight>> screen_lit_;
  // The rows read by the key, those handed to the edge stage, the edge
  // stage's rows, and the rows given back: each cursor the next row it
  // takes.
  std::int32_t read_rows_ = 0, ahead_ = 0, edged_ = 0, keyed_ = 0;
};

// Hands every row of `subject` to `key_row(y, row)` in turn, with its
// opacities worked out beforehand.
template <typename KeyRow>
void KeyEveryRow(Subject& subject, PartOrigin origin, const CellGrid& screen, const CellGrid& control,
                 bool refine_edges, std::uint8_t faint, bool keep_shadow, bool reflections,
                 ScreenRowKeyer& keyer, KeyRow&& key_row) {
  if (!refine_edges) {
    RowsAsRead rows(subject, origin, screen, control, keyer, faint);
    for (std::int32_t y = 0; y < subject.bgr.height; ++y) key_row(y, rows.Row(y));
    return;
  }
  RefinedRows rows(subject, origin, screen, control, keyer, faint, keep_shadow, reflections);
  for (std::int32_t y = 0; y < subject.bgr.height; ++y) key_row(y, rows.Row(y));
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
    // The keyer writes every byte of the mask (and of the shadow's plane)
    // row by row: zeroing them first would cost as much again.
    if (want_mask) {
      result.mask = NewUnfilledImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    auto keyer = std::make_unique<ScreenRowKeyer>(plan.dominant_, plan.report_.spill * 256 / 100, plan.ramp_,
                                                  ShadowMatte{plan.report_.keep_shadow, plan.report_.shadow_strength});
    if (plan.report_.keep_shadow) {
      result.shadow = NewUnfilledImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.shadow) return std::nullopt;
    }
    const bool refine = plan.report_.refine_edges;
    KeyEveryRow(subject, origin, *screen, *plan.control_, refine, plan.speck_below_, plan.report_.keep_shadow,
                plan.report_.reflections, *keyer, [&](std::int32_t y, const ScreenRow& row) {
      keyer->Composite(row, subject.bgr.Row(y), canvas.Row(y), result.mask ? result.mask->Row(y) : nullptr, width,
                       result.shadow ? result.shadow->Row(y) : nullptr);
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
    // Every block of a row is written whole, whatever its kind (clear ones
    // as transparent black), and so is every byte of the mask and the
    // shadow's plane: nothing needs zeroing first.
    std::optional<Image> bgra = NewUnfilledImage(subject.bgr.width, subject.bgr.height, 4);
    if (!bgra) return std::nullopt;
    if (want_mask) {
      result.mask = NewUnfilledImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    const std::size_t width = static_cast<std::size_t>(subject.bgr.width);
    auto keyer = std::make_unique<ScreenRowKeyer>(plan.dominant_, plan.report_.spill * 256 / 100, plan.ramp_,
                                                  ShadowMatte{plan.report_.keep_shadow, plan.report_.shadow_strength});
    if (plan.report_.keep_shadow) {
      result.shadow = NewUnfilledImage(subject.bgr.width, subject.bgr.height, 1);
      if (!result.shadow) return std::nullopt;
    }
    const bool refine = plan.report_.refine_edges;
    KeyEveryRow(subject, origin, *screen, *plan.control_, refine, plan.speck_below_, plan.report_.keep_shadow,
                plan.report_.reflections, *keyer, [&](std::int32_t y, const ScreenRow& row) {
      keyer->CutOut(row, subject.bgr.Row(y), bgra->Row(y), result.mask ? result.mask->Row(y) : nullptr, width,
                    result.shadow ? result.shadow->Row(y) : nullptr);
    });
    result.picture = std::move(*bgra);
    return result;
  });
}

}  // namespace quorlin
