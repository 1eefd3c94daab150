#include "core/key/screen/screen_edge_projection.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/image/vector_clones.h"
#include "core/key/screen/screen_key_rows.h"

namespace quorlin {
namespace {

// What a tile holds, from the key's opacities.
enum TileFlag : std::uint8_t {
  kPartial = 1,  // 0 < k < 255
  kFull = 2,     // k = 255
  kBelowFull = 4,
  kOpaque = 8,  // k >= the core's level: core pixels lie only in such tiles
};

// The subject's colour is a mean over at most a whole square of pixels.
// For such counts n and numerators below kMaxNumerator, floor(v / n) is
// (v * (floor(2^40 / n) + 1)) >> 40 exactly: the multiplier exceeds 2^40 / n
// by at most 1, which adds less than v / 2^40 < 1 / n to the quotient, too
// little to reach the next whole number.
constexpr std::int32_t kMaxCount = (2 * EdgeProjection::kSubjectRadius + 1) * (2 * EdgeProjection::kSubjectRadius + 1);
constexpr int kReciprocalShift = 40;
constexpr std::uint64_t kMaxNumerator = 16 * 255 * std::uint64_t{kMaxCount} + kMaxCount / 2;
static_assert(kMaxNumerator * kMaxCount < (std::uint64_t{1} << kReciprocalShift), "the multiply must divide exactly");
constexpr std::array<std::uint64_t, kMaxCount + 1> MakeReciprocals() {
  std::array<std::uint64_t, kMaxCount + 1> table{};
  for (std::uint64_t n = 1; n <= kMaxCount; ++n) table[n] = (std::uint64_t{1} << kReciprocalShift) / n + 1;
  return table;
}
constexpr std::array<std::uint64_t, kMaxCount + 1> kReciprocals = MakeReciprocals();

// The core along one row: at or above the core's level with its four
// neighbours (the outermost ring of opaque pixels is often still a mix).
QUORLIN_VECTOR_CLONES
void CoreRow(const std::uint8_t* __restrict above, const std::uint8_t* __restrict row,
             const std::uint8_t* __restrict below, std::uint8_t* __restrict core, std::size_t pixels,
             std::uint8_t level) {
  for (std::size_t x = 0; x < pixels; ++x) {
    const bool all = (above[x] >= level) & (below[x] >= level) & (row[x] >= level) & (row[x + 1] >= level) &
                     (row[x + 2] >= level);
    core[x] = static_cast<std::uint8_t>(all);
  }
}

// Adds (kSign 1) or takes away (kSign -1) one row's core to the running
// column sums: the colours where the core is, and the core's count. A
// column's sums over a square's height fit 16 bits (33 * 255), which
// halves the work; taking away wraps back into range.
template <int kSign>
QUORLIN_VECTOR_CLONES void CoreIntoColumns(const std::uint8_t* __restrict bgr, const std::uint8_t* __restrict core,
                                           std::uint16_t* __restrict sums, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t keep = static_cast<std::uint8_t>(-core[x]);  // all ones on the core
    for (int c = 0; c < 3; ++c)
      sums[4 * x + c] = static_cast<std::uint16_t>(sums[4 * x + c] + kSign * (bgr[3 * x + c] & keep));
    sums[4 * x + 3] = static_cast<std::uint16_t>(sums[4 * x + 3] + kSign * core[x]);
  }
}
static_assert((2 * EdgeProjection::kSubjectRadius + 1) * 255 <= 0xFFFF, "a column's sums must fit 16 bits");

// The same for the counts of pixels below kReopenBelow (the low 16 bits)
// and below kClearNear (the high ones): a square's counts stay far below
// 65536, so one sum carries both.
template <int kSign>
QUORLIN_VECTOR_CLONES void BelowIntoColumns(const std::uint8_t* __restrict key, std::int32_t* __restrict below,
                                            std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x)
    below[x] += kSign * (static_cast<std::int32_t>(key[x] < EdgeProjection::kReopenBelow) +
                         (static_cast<std::int32_t>(key[x] < EdgeProjection::kClearNear) << 16));
}

// And for the counts of pixels below kClearNear (the low 16 bits) and from
// there to below kLitRampTop (the high ones), over the wider square of
// kLitReach.
template <std::int32_t kSign>
QUORLIN_VECTOR_CLONES void LitIntoColumns(const std::uint8_t* __restrict key, std::int32_t* __restrict lit,
                                          std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x)
    lit[x] += kSign * (static_cast<std::int32_t>(key[x] < EdgeProjection::kClearNear) +
                       (static_cast<std::int32_t>(key[x] >= EdgeProjection::kClearNear &&
                                                  key[x] < EdgeProjection::kLitRampTop)
                        << 16));
}

// Folds one row of the key's opacities into each column's lowest, highest
// and lowest strictly inside 0..255 (0 counted as 255) over the band's
// rows so far; `first` starts them anew.
QUORLIN_VECTOR_CLONES
void FoldRow(const std::uint8_t* __restrict k, bool first, std::uint8_t* __restrict lowest,
             std::uint8_t* __restrict highest, std::uint8_t* __restrict lowest_inside, std::size_t pixels) {
  if (first) {
    std::memset(lowest, 255, pixels);
    std::memset(highest, 0, pixels);
    std::memset(lowest_inside, 255, pixels);
  }
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t v = k[x];
    lowest[x] = std::min(lowest[x], v);
    highest[x] = std::max(highest[x], v);
    lowest_inside[x] = std::min(lowest_inside[x], static_cast<std::uint8_t>(v == 0 ? 255 : v));
  }
}

// floor(sqrt(v)) exactly: the double's square root (rounded correctly,
// so the same on every system) is only a first guess, set right in
// integers.
std::uint64_t FloorSqrt(std::uint64_t v) {
  std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
  while (root > 0 && root * root > v) --root;
  while ((root + 1) * (root + 1) <= v) ++root;
  return root;
}

// The residual tests and the fade stay within 64 bits (with room to
// spare): d.d is at most three channels of 255 levels in 1/16; in the fade
// band 100 residual is below kFadeEnd^2 (d.d)^2, the weight at most
// (kFadeEnd - kFadeStart) d.d and k d.d - 255 a at most 255 d.d.
constexpr std::int64_t kMaxLength2 = 3 * std::int64_t{16 * 255} * (16 * 255);
constexpr std::int64_t kLimit = std::int64_t{1} << 62;
static_assert(100 * kMaxLength2 <= kLimit / kMaxLength2, "100 residual must fit 64 bits");
static_assert(EdgeProjection::kFadeEnd * EdgeProjection::kFadeEnd * kMaxLength2 <= kLimit / kMaxLength2,
              "the fade band's bound must fit 64 bits");
static_assert((EdgeProjection::kFadeEnd - EdgeProjection::kFadeStart) * kMaxLength2 <= kLimit / (255 * kMaxLength2),
              "the fade's weighted drop must fit 64 bits");

// What the projection makes of a candidate, and the opacity it gives.
struct Projection {
  enum Kind : std::uint8_t {
    kKept,         // the key's opacity stays
    kTaken,        // the projection's opacity is taken
    kScreenLight,  // opaque, and to be unmixed as at the projection's opacity
  };
  Kind kind;
  std::int32_t opacity;
};

// The projection of a candidate of the key's opacity k, colour `pixel`
// (blue, green, red), onto the line from the clean screen `screen` (1/16
// level) to the subject's colour `subject` (1/16 level). With
// `keep_shadow`, a pixel that is the screen darkened in proportion is left
// alone.
Projection Project(const std::int16_t* subject, const std::uint8_t* pixel, const std::int32_t* screen,
                   std::int64_t k, bool keep_shadow) {
  constexpr std::int64_t kFadeStart = EdgeProjection::kFadeStart, kFadeEnd = EdgeProjection::kFadeEnd;
  constexpr std::int64_t kMinLength2 =
      std::int64_t{16 * EdgeProjection::kMinContrast} * (16 * EdgeProjection::kMinContrast);
  constexpr std::int64_t kMargin2 =
      std::int64_t{16 * EdgeProjection::kReopenMargin} * (16 * EdgeProjection::kReopenMargin);
  // d = F - B and o = I - B, all in 1/16 level; the estimate of the screen
  // is bounded so that the products stay far inside 64 bits.
  std::int64_t dd = 0, od = 0, oo = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const std::int64_t b = std::clamp<std::int32_t>(screen[ch], 0, 16 * 255);
    const std::int64_t d = subject[ch] - b, o = 16 * std::int64_t{pixel[ch]} - b;
    dd += d * d, od += o * d, oo += o * o;
  }
  // The screen darkened in proportion is a shadow (ShadowMatte), not a mix
  // with the subject: a shadow kept keeps the key's reading. (Pulled
  // towards clear, it left a lighter gap along a product's contact line.)
  if (keep_shadow && DarkenedScreen(pixel, screen)) return {Projection::kKept, 0};
  if (dd <= kMinLength2) return {Projection::kKept, 0};
  // With a = clamp(o.d, 0, d.d), |o - (a / d.d) d|^2 d.d is
  // |o|^2 d.d - 2 a o.d + a^2: the residual tests without a division.
  // r = |o - (a / d.d) d| / |d| is then sqrt(residual) / d.d.
  const std::int64_t a = std::clamp<std::int64_t>(od, 0, dd);
  const std::int64_t residual = oo * dd - 2 * a * od + a * a;
  if (100 * residual >= kFadeEnd * kFadeEnd * dd * dd) return {Projection::kKept, 0};
  // The projection rounded, (255 a + d.d / 2) / d.d, reaches k exactly
  // when 255 a + d.d / 2 >= k d.d: most pixels at 255 stop here, before a
  // division.
  if (255 * a + dd / 2 >= k * dd) return {Projection::kKept, 0};
  // Nearly on the subject's colour, a pixel the key found opaque is more
  // likely screen light falling on the subject than a see-through edge.
  const bool screen_lit = k == 255 && 10 * a >= EdgeProjection::kScreenLight * dd;
  // An opaque pixel moves only when it lies clearly off the subject's
  // colour towards the screen, (1 - a)|d| > kReopenMargin: noise alone
  // would otherwise speckle a solid inside with see-through pixels.
  // ((d.d - a)^2 > m^2 d.d, exactly.) A screen-lit pixel stays opaque in
  // any case.
  if (!screen_lit && k == 255 && (dd - a) * (dd - a) <= kMargin2 * dd) return {Projection::kKept, 0};
  std::int64_t taken = (255 * a + dd / 2) / dd;
  // In the fade band the change is weighted by w = (kFadeEnd - 10 r) /
  // (kFadeEnd - kFadeStart). As 10 r d.d = sqrt(100 residual), the weight
  // taken is (kFadeEnd d.d - q) / ((kFadeEnd - kFadeStart) d.d) with q the
  // square root's whole part: a ratio of integers, within (0, 1] since the
  // band's bounds are whole multiples of d.d. The pixel drops from k by
  // w (k - 255 a / d.d) = weight (k d.d - 255 a) / ((kFadeEnd -
  // kFadeStart) (d.d)^2), rounded to the nearest level.
  if (100 * residual >= kFadeStart * kFadeStart * dd * dd) {
    const std::int64_t root = static_cast<std::int64_t>(FloorSqrt(static_cast<std::uint64_t>(100 * residual)));
    const std::int64_t weight = kFadeEnd * dd - root;
    const std::int64_t over = (kFadeEnd - kFadeStart) * dd * dd;
    taken = k - (weight * (k * dd - 255 * a) + over / 2) / over;
  }
  return {screen_lit ? Projection::kScreenLight : Projection::kTaken, static_cast<std::int32_t>(taken)};
}

}  // namespace

EdgeProjection::EdgeProjection(const Image& bgr, bool keep_shadow)
    : bgr_(bgr),
      keep_shadow_(keep_shadow),
      width_(static_cast<std::size_t>(bgr.width)),
      height_(bgr.height),
      columns_((bgr.width + kTile - 1) / kTile),
      bands_((bgr.height + kTile - 1) / kTile) {
  const std::size_t tiles = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(bands_);
  ring_.resize(static_cast<std::size_t>(std::min(kRingRows, height_)) * width_);
  flags_.assign(tiles, 0);
  lowest_.resize(width_);
  highest_.resize(width_);
  lowest_inside_.resize(width_);
  active_.assign(tiles, 0);
  band_decided_.assign(static_cast<std::size_t>(bands_), 0);
  band_worked_.assign(static_cast<std::size_t>(bands_), 0);
  band_first_.assign(static_cast<std::size_t>(bands_), 0);
  band_last_.assign(static_cast<std::size_t>(bands_), 0);
  candidates_.resize(static_cast<std::size_t>(kTile));
  kept_.assign(static_cast<std::size_t>(kSubjectRadius) * width_ * 3, 0);
}

std::int32_t EdgeProjection::KeyRowsNeeded(std::int32_t y) const {
  return static_cast<std::int32_t>(std::min<std::int64_t>(height_, std::int64_t{y} / kTile * kTile + kRowsAhead));
}

void EdgeProjection::KeyRowDone(std::int32_t y) {
  // In order, and no further ahead than the next Row() needs: the ring
  // holds the rows from the squares' top above that row's band on.
  assert(y == key_rows_done_ && y < KeyRowsNeeded(kept_below_));
  ++key_rows_done_;
  // Each row only folds into per-column extremes, which vectorise well;
  // the tiles' flags are read from those once the band is complete.
  FoldRow(KeyRow(y), y % kTile == 0, lowest_.data(), highest_.data(), lowest_inside_.data(), width_);
  if (y % kTile != kTile - 1 && y != height_ - 1) return;
  std::uint8_t* tile = flags_.data() + static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(columns_);
  for (std::int32_t c = 0; c < columns_; ++c) {
    const std::size_t begin = static_cast<std::size_t>(c) * kTile;
    const std::size_t end = std::min(width_, begin + kTile);
    std::uint8_t lowest = 255, highest = 0, lowest_inside = 255;
    for (std::size_t x = begin; x < end; ++x) {
      lowest = std::min(lowest, lowest_[x]);
      highest = std::max(highest, highest_[x]);
      lowest_inside = std::min(lowest_inside, lowest_inside_[x]);
    }
    tile[c] = static_cast<std::uint8_t>((lowest_inside < 255 ? kPartial : 0) | (highest == 255 ? kFull : 0) |
                                        (lowest < 255 ? kBelowFull : 0) | (highest >= kCoreLevel ? kOpaque : 0));
  }
}

void EdgeProjection::DecideBand(std::int32_t b) {
  if (band_decided_[static_cast<std::size_t>(b)]) return;
  // Everything the stage reads lies within one tile of a pixel's own.
  static_assert(kReach <= kTile, "the neighbouring tiles must cover the stage's reach");
  const auto flags = [&](std::int32_t band, std::int32_t column) {
    return flags_[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  };
  bool worked = false;
  std::int32_t first = columns_, last = -1;
  for (std::int32_t c = 0; c < columns_; ++c) {
    std::uint8_t around = 0;
    for (std::int32_t j = std::max(b - 1, 0); j <= std::min(b + 1, bands_ - 1); ++j)
      for (std::int32_t i = std::max(c - 1, 0); i <= std::min(c + 1, columns_ - 1); ++i) around |= flags(j, i);
    const std::uint8_t own = flags(b, c);
    const bool candidates = (own & kPartial) || ((own & kFull) && (around & kBelowFull));
    const bool active = (around & kOpaque) && candidates;
    active_[static_cast<std::size_t>(b) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)] = active;
    worked = worked || active;
    if (active) first = std::min(first, c), last = c;
  }
  band_first_[static_cast<std::size_t>(b)] = first;
  band_last_[static_cast<std::size_t>(b)] = last;
  band_decided_[static_cast<std::size_t>(b)] = 1;
  band_worked_[static_cast<std::size_t>(b)] = worked;
}

const std::uint8_t* EdgeProjection::Source(std::int32_t y) const {
  if (y < kept_below_) return kept_.data() + static_cast<std::size_t>(y % kSubjectRadius) * width_ * 3;
  return bgr_.Row(y);
}

void EdgeProjection::PrepareBand(std::int32_t band) {
  for (std::vector<Candidate>& row : candidates_) row.clear();
  // Tiles two apart or less read overlapping columns (a square reaches
  // half a tile to each side).
  for (std::int32_t c = 0; c < columns_;) {
    if (!Active(band, c)) {
      ++c;
      continue;
    }
    std::int32_t last = c;
    for (std::int32_t next = c + 1; next < columns_ && next <= last + 2; ++next)
      if (Active(band, next)) last = next;
    PrepareSpan(band, c, last);
    c = last + 1;
  }
}

EdgeProjection::SpanArea EdgeProjection::SpanAround(std::int32_t band, std::int32_t first, std::int32_t last) const {
  SpanArea area;
  area.top = band * kTile;
  area.bottom = std::min(height_, area.top + kTile);
  area.left = std::max(first * kTile - kSubjectRadius, 0);
  area.right = std::min((last + 1) * kTile + kSubjectRadius, static_cast<std::int32_t>(width_));
  area.upper = std::max(area.top - kSubjectRadius, 0);
  area.lower = std::min(area.bottom + kSubjectRadius, height_);
  area.span = static_cast<std::size_t>(area.right - area.left);
  return area;
}

void EdgeProjection::PrepareSpan(std::int32_t band, std::int32_t first, std::int32_t last) {
  const SpanArea area = SpanAround(band, first, last);
  FindCore(area);
  FindCoreExtents(area);
  // Running sums down each column: the core's colours and count over rows
  // y - radius .. y + radius, the pixels below kReopenBelow over y - reach .. y +
  // reach. kPad columns of zeros on either side stand for what lies beyond
  // the span, so that the sums along a row need no tests at its ends.
  column_sums_.assign((area.span + 2 * kPad) * 4, 0);
  column_below_.assign(area.span + 2 * kPad, 0);
  column_lit_.assign(area.span + 2 * kPad, 0);
  const std::int32_t top = area.top;
  for (std::int32_t y = area.upper; y <= std::min(area.lower - 1, top + kSubjectRadius); ++y) AddCoreRow(area, y, 1);
  for (std::int32_t y = std::max(top - kReopenReach, 0); y <= std::min(height_ - 1, top + kReopenReach); ++y)
    AddBelowRow(area, y, 1);
  for (std::int32_t y = std::max(top - kLitReach, 0); y <= std::min(height_ - 1, top + kLitReach); ++y)
    AddLitRow(area, y, 1);
  for (std::int32_t y = top; y < area.bottom; ++y) {
    FindCandidates(area, band, first, last, y);
    if (y + kSubjectRadius + 1 < area.lower) AddCoreRow(area, y + kSubjectRadius + 1, 1);
    if (y - kSubjectRadius >= area.upper) AddCoreRow(area, y - kSubjectRadius, -1);
    if (y + kReopenReach + 1 < height_) AddBelowRow(area, y + kReopenReach + 1, 1);
    if (y - kReopenReach >= 0) AddBelowRow(area, y - kReopenReach, -1);
    if (y + kLitReach + 1 < height_) AddLitRow(area, y + kLitReach + 1, 1);
    if (y - kLitReach >= 0) AddLitRow(area, y - kLitReach, -1);
  }
}

inline void EdgeProjection::FindCore(const SpanArea& area) {
  // Beyond the picture counts as not opaque, so its outermost rows and
  // columns are no core. Only what CoreRow does not write is cleared.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::size_t span = area.span;
  core_.resize(span * static_cast<std::size_t>(area.lower - area.upper));
  const std::int32_t from = std::max(area.left, 1), to = std::min(area.right, width - 1);
  for (std::int32_t y = area.upper; y < area.lower; ++y) {
    std::uint8_t* core = core_.data() + static_cast<std::size_t>(y - area.upper) * span;
    if (y < 1 || y >= height_ - 1 || from >= to) {
      std::memset(core, 0, span);
      continue;
    }
    std::memset(core, 0, static_cast<std::size_t>(from - area.left));
    std::memset(core + (to - area.left), 0, static_cast<std::size_t>(area.right - to));
    CoreRow(KeyRow(y - 1) + from, KeyRow(y) + from - 1, KeyRow(y + 1) + from, core + (from - area.left),
            static_cast<std::size_t>(to - from), static_cast<std::uint8_t>(kCoreLevel));
  }
}

inline void EdgeProjection::FindCoreExtents(const SpanArea& area) {
  // Only the stretch of a row between its first and last core pixel adds
  // anything to the sums; next to an edge that is often half the span or
  // less.
  const std::size_t span = area.span;
  core_extent_.resize(static_cast<std::size_t>(area.lower - area.upper));
  for (std::int32_t y = area.upper; y < area.lower; ++y) {
    const std::uint8_t* core = core_.data() + static_cast<std::size_t>(y - area.upper) * span;
    // Eight bytes at a time over the zeros, then byte by byte.
    std::size_t begin = 0, end = span;
    for (std::uint64_t word = 0; begin + 8 <= end; begin += 8) {
      std::memcpy(&word, core + begin, 8);
      if (word != 0) break;
    }
    while (begin < end && core[begin] == 0) ++begin;
    for (std::uint64_t word = 0; end >= begin + 8; end -= 8) {
      std::memcpy(&word, core + end - 8, 8);
      if (word != 0) break;
    }
    while (end > begin && core[end - 1] == 0) --end;
    core_extent_[static_cast<std::size_t>(y - area.upper)] = {begin, end};
  }
}

inline void EdgeProjection::AddCoreRow(const SpanArea& area, std::int32_t y, std::int32_t sign) {
  const auto [begin, end] = core_extent_[static_cast<std::size_t>(y - area.upper)];
  if (begin == end) return;
  std::uint16_t* sums = column_sums_.data() + 4 * kPad + 4 * begin;
  const std::uint8_t* in = Source(y) + 3 * (static_cast<std::size_t>(area.left) + begin);
  const std::uint8_t* core = core_.data() + static_cast<std::size_t>(y - area.upper) * area.span + begin;
  if (sign > 0) {
    CoreIntoColumns<1>(in, core, sums, end - begin);
  } else {
    CoreIntoColumns<-1>(in, core, sums, end - begin);
  }
}

inline void EdgeProjection::AddLitRow(const SpanArea& area, std::int32_t y, std::int32_t sign) {
  std::int32_t* lit = column_lit_.data() + kPad;
  const std::uint8_t* k = KeyRow(y) + area.left;
  if (sign > 0) {
    LitIntoColumns<1>(k, lit, area.span);
  } else {
    LitIntoColumns<-1>(k, lit, area.span);
  }
}

inline void EdgeProjection::AddBelowRow(const SpanArea& area, std::int32_t y, std::int32_t sign) {
  std::int32_t* below = column_below_.data() + kPad;
  const std::uint8_t* k = KeyRow(y) + area.left;
  if (sign > 0) {
    BelowIntoColumns<1>(k, below, area.span);
  } else {
    BelowIntoColumns<-1>(k, below, area.span);
  }
}

inline void EdgeProjection::FindCandidates(const SpanArea& area, std::int32_t band, std::int32_t first,
                                           std::int32_t last, std::int32_t y) {
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::uint16_t* const sums = column_sums_.data() + 4 * kPad;
  const std::int32_t* const below_sums = column_below_.data() + kPad;
  const std::uint8_t* k = KeyRow(y);
  std::vector<Candidate>& row = candidates_[static_cast<std::size_t>(y - area.top)];
  // Running sums along the row, over x - radius .. x + radius; the
  // columns beyond the picture are zero. A tile right after one just
  // worked on carries on with its sums.
  const std::uint16_t* column = nullptr;
  const std::int32_t* column_below = nullptr;
  const std::int32_t* const lit_sums = column_lit_.data() + kPad;
  const std::int32_t* column_lit = nullptr;
  std::int32_t lit_near = 0;
  std::int32_t blue = 0, green = 0, red = 0, count = 0, below = 0;
  for (std::int32_t c = first, carried = -1; c <= last; ++c) {
    if (!Active(band, c)) continue;
    const std::int32_t tile_left = c * kTile, tile_right = std::min(width, tile_left + kTile);
    if (carried != c) {
      column = sums + 4 * static_cast<std::ptrdiff_t>(tile_left - area.left);
      column_below = below_sums + (tile_left - area.left);
      column_lit = lit_sums + (tile_left - area.left);
      lit_near = 0;
      for (std::int32_t i = -kLitReach; i <= kLitReach; ++i) lit_near += column_lit[i];
      blue = green = red = count = below = 0;
      for (std::int32_t i = -kSubjectRadius; i <= kSubjectRadius; ++i) {
        blue += column[4 * i], green += column[4 * i + 1], red += column[4 * i + 2], count += column[4 * i + 3];
      }
      for (std::int32_t i = -kReopenReach; i <= kReopenReach; ++i) below += column_below[i];
    }
    carried = c + 1;
    for (std::int32_t x = tile_left; x < tile_right; ++x, column += 4, ++column_below, ++column_lit) {
      const bool lit = k[x] >= kLitFrom && k[x] < 255 && (lit_near & 0xFFFF) > 0 && (lit_near >> 16) <= kLitRampPixels;
      const bool candidate =
          lit || (k[x] > 0 && k[x] < 255 && (below >> 16) > 0) || (k[x] == 255 && (below & 0xFFFF) > 0);
      if (candidate && count >= kMinCoreSamples) {
        // (16 sum + count / 2) / count, rounded down exactly by a
        // multiply (see kReciprocals).
        const std::uint64_t reciprocal = kReciprocals[static_cast<std::size_t>(count)];
        const auto mean = [&](std::int32_t sum) {
          const std::uint64_t numerator = static_cast<std::uint64_t>(16 * sum + count / 2);
          return static_cast<std::int16_t>((numerator * reciprocal) >> kReciprocalShift);
        };
        row.push_back(Candidate{x, {mean(blue), mean(green), mean(red)}, lit});
      }
      const std::uint16_t* enter = column + 4 * (kSubjectRadius + 1);
      const std::uint16_t* leave = column - 4 * kSubjectRadius;
      blue += enter[0] - leave[0], green += enter[1] - leave[1], red += enter[2] - leave[2];
      count += enter[3] - leave[3];
      below += column_below[kReopenReach + 1] - column_below[-kReopenReach];
      lit_near += column_lit[kLitReach + 1] - column_lit[-kLitReach];
    }
  }
}

void EdgeProjection::Row(std::int32_t y, const std::int32_t* screen, std::uint8_t* opacity) {
  assert(y == kept_below_ && y < height_ && key_rows_done_ >= KeyRowsNeeded(y));
  std::memcpy(opacity, KeyRow(y), width_);
  screen_light_.clear();
  const std::int32_t band = y / kTile;
  if (band != band_) {
    band_ = band;
    DecideBand(band);
    if (band + 1 < bands_) DecideBand(band + 1);
    if (BandWorked(band)) PrepareBand(band);
  }
  if (BandWorked(band)) ProjectRow(y, screen, opacity);
  KeepForNextBand(y);
  kept_below_ = y + 1;
}

inline void EdgeProjection::ProjectRow(std::int32_t y, const std::int32_t* screen, std::uint8_t* opacity) {
  const std::uint8_t* in = bgr_.Row(y);
  for (const Candidate& candidate : candidates_[static_cast<std::size_t>(y % kTile)]) {
    const std::size_t x = static_cast<std::size_t>(candidate.x);
    if (candidate.lit && !OnTheRim(candidate.x, y)) {
      // Solid with the screen's light on it: opaque, its colour unmixed
      // as at the opacity read.
      screen_light_.push_back(ScreenLight{candidate.x, opacity[x]});
      opacity[x] = 255;
      continue;
    }
    const Projection projected = Project(candidate.subject, in + 3 * x, screen + 3 * x, opacity[x], keep_shadow_);
    switch (projected.kind) {
      case Projection::kKept:
        break;
      case Projection::kTaken:
        opacity[x] = static_cast<std::uint8_t>(projected.opacity);
        break;
      case Projection::kScreenLight:
        // It stays opaque; only its colour is unmixed as at the opacity
        // it would have taken.
        if (projected.opacity < 255)
          screen_light_.push_back(ScreenLight{candidate.x, static_cast<std::uint8_t>(projected.opacity)});
        break;
    }
  }
}

bool EdgeProjection::OnTheRim(std::int32_t x, std::int32_t y) const {
  for (std::int32_t j = std::max(y - kLitRim, 0); j <= std::min(y + kLitRim, height_ - 1); ++j) {
    const std::int32_t right = std::min(x + kLitRim, static_cast<std::int32_t>(width_) - 1);
    for (std::int32_t i = std::max(x - kLitRim, 0); i <= right; ++i)
      if (Key(i, j) < kLitRimBelow) return true;
  }
  return false;
}

inline void EdgeProjection::KeepForNextBand(std::int32_t y) {
  // The rows the next band's tiles read above it, kept before the caller
  // overwrites them: the columns between its first and last tile worked on
  // and the squares' reach beyond them.
  const std::int32_t band = y / kTile;
  if (y % kTile < kTile - kSubjectRadius || band + 1 >= bands_ || !BandWorked(band + 1)) return;
  const std::size_t next = static_cast<std::size_t>(band + 1);
  const std::size_t left = static_cast<std::size_t>(std::max(band_first_[next] * kTile - kSubjectRadius, 0));
  const std::size_t right = std::min(width_, static_cast<std::size_t>((band_last_[next] + 1) * kTile + kSubjectRadius));
  std::memcpy(kept_.data() + (static_cast<std::size_t>(y % kSubjectRadius) * width_ + left) * 3, bgr_.Row(y) + 3 * left,
              3 * (right - left));
}

}  // namespace quorlin
