#include "core/key/screen/screen_guided_opacity.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "core/image/vector_clones.h"

namespace quorlin {
namespace {

constexpr std::int64_t kCount = (2 * GuidedOpacity::kRadius + 1) * (2 * GuidedOpacity::kRadius + 1);
constexpr std::int64_t kTop = 65280;  // the brightness of white
constexpr std::int64_t kOne = std::int64_t{1} << GuidedOpacity::kSlopeShift;
// eps = 1/10000 in the units of the squares' sums.
constexpr std::int64_t kEpsilon = kCount * kCount * kTop * kTop / 10000;
static_assert(kCount * kCount * kTop * kTop % 10000 == 0, "eps must be exact in these units");
// |C| is at most n² times the product of the two deviations (32640 and
// 127.5 at most), so C 2^shift fits in 64 bits; and |a| is at most
// sqrt(n² 127.5²) / (2 sqrt(E)) (V + E >= 2 sqrt(V E)), below 1/8, so A
// fits in 32 bits and the sums over a pixel's squares fit in 64.
constexpr std::int64_t kMaxCovariance = kCount * kCount * (kTop / 2) * 128;
static_assert(kMaxCovariance <= std::numeric_limits<std::int64_t>::max() / kOne / 2, "C 2^shift must fit 64 bits");
static_assert(kCount * kCount * 128 * 128 * 16 < kEpsilon, "the slope must stay below 1/8 level per brightness unit");
static_assert(kOne / 8 + 1 <= std::numeric_limits<std::int32_t>::max(), "A must fit 32 bits");
static_assert(kCount * kCount * kTop * (kOne / 8 + 1) * 2 + kOne * kCount * kCount * 255 <
                  std::numeric_limits<std::int64_t>::max() / 2,
              "the new opacity's numerator must fit 64 bits");
constexpr std::int64_t kRefitDivisor = kCount * kCount * kOne;
// The fit's result in 1/256 level, and the weight's denominator.
constexpr std::int64_t kFineDivisor = kRefitDivisor / 256;
static_assert(kRefitDivisor % 256 == 0, "the fit's result must divide exactly into 1/256 level");
constexpr std::int64_t kWeightDivisor = kCount * (std::int64_t{1} << GuidedOpacity::kWeightShift) * 256;
// V 2^kWeightShift fits in 64 bits.
static_assert(kCount * kCount * (kTop / 2) * (kTop / 2) <
                  (std::numeric_limits<std::int64_t>::max() >> GuidedOpacity::kWeightShift),
              "the weight's numerator must fit 64 bits");

// The divisor V + E is exact in double precision.
static_assert(kCount * kCount * (kTop / 2) * (kTop / 2) + kEpsilon < (std::int64_t{1} << 53),
              "the squares' divisors must be exact doubles");
// A square's W (below 2^kWeightShift) and Σp fit 16 bits, its ΣY 32.
static_assert(GuidedOpacity::kWeightShift < 16 && kCount * 255 <= 0xFFFF && kCount * kTop < (std::int64_t{1} << 31),
              "a square's fit must fit its fields");
static_assert(kCount * kTop * 255 < (std::int64_t{1} << 31), "a square's ΣYp must fit 32 bits");

// A colour channel's v lies in -255..510, three times p's range: its
// deviations reach 382.5, so its C fits 64 bits shifted by kColourShift,
// its slope stays below 3/8 (A within 32 bits), and a square's Σv and ΣGv
// fit 16 and 32 bits.
constexpr std::int64_t kColourOne = std::int64_t{1} << GuidedOpacity::kColourShift;
static_assert(3 * kMaxCovariance <= std::numeric_limits<std::int64_t>::max() / kColourOne / 2,
              "a colour's C 2^shift must fit 64 bits");
static_assert(kColourOne * 3 / 8 + 1 <= std::numeric_limits<std::int32_t>::max(), "a colour's A must fit 32 bits");
static_assert(kCount * kCount * kTop * (kColourOne * 3 / 8 + 1) * 2 + kColourOne * kCount * kCount * 510 <
                  std::numeric_limits<std::int64_t>::max() / 2,
              "a colour's fit's numerator must fit 64 bits");
static_assert(kCount * 510 <= 0x7FFF && kCount * kTop * 510 < (std::int64_t{1} << 31),
              "a square's colour sums must fit their fields");
static_assert((kCount * kCount * kColourOne) % 256 == 0, "a colour's fit must divide exactly into 1/256 level");
// The slope's shift of what is fitted: the opacity, then the colour
// channels.
constexpr int kShift[4] = {GuidedOpacity::kSlopeShift, GuidedOpacity::kColourShift, GuidedOpacity::kColourShift,
                           GuidedOpacity::kColourShift};
constexpr std::int64_t kColourFineDivisor = kCount * kCount * kColourOne / 256;

constexpr int kFaint = GuidedOpacity::kFaint;


// 1 where an opacity lies strictly between kFaint and 255, else 0.
QUORLIN_VECTOR_CLONES
void MarkPartial(const std::uint8_t* __restrict opacity, std::uint8_t* __restrict partial, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x)
    partial[x] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(opacity[x] - (kFaint + 1)) < 254 - kFaint);
}

QUORLIN_VECTOR_CLONES
void BrightnessPixels(const std::uint8_t* __restrict bgr, std::uint16_t* __restrict luma, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x)
    luma[x] = static_cast<std::uint16_t>(29 * bgr[3 * x] + 150 * bgr[3 * x + 1] + 77 * bgr[3 * x + 2]);
}

// Per tile of a row's marks (eight bytes, read as one word): 1 where one
// is set, else 0, and row y as the tile's latest with one. Whether any is.
QUORLIN_VECTOR_CLONES
bool MarkTiles(const std::uint8_t* __restrict marks, std::int32_t y, std::uint8_t* __restrict flags,
               std::int32_t* __restrict latest, std::size_t tiles) {
  std::uint8_t any = 0;
  for (std::size_t t = 0; t < tiles; ++t) {
    std::uint64_t word = 0;
    std::memcpy(&word, marks + 8 * t, sizeof word);
    const std::uint8_t set = word != 0;
    flags[t] = set;
    latest[t] = set ? y : latest[t];
    any |= set;
  }
  return any != 0;
}

// 1 where a tile or either of its neighbours had a partly transparent
// pixel in row `since` or later, else 0; `last` has a tile of -1 either
// side.
QUORLIN_VECTOR_CLONES
void TilesSince(const std::int32_t* __restrict last, std::int32_t since, std::uint8_t* __restrict near,
                std::size_t tiles) {
  for (std::size_t t = 0; t < tiles; ++t) near[t] = (last[t] >= since) | (last[t + 1] >= since) | (last[t + 2] >= since);
}

// `any` at x + 1: whether any of three rows of marks is set at x.
QUORLIN_VECTOR_CLONES
void MarksOfThreeRows(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict middle,
                      const std::uint8_t* __restrict lower, std::uint8_t* __restrict any, std::size_t begin,
                      std::size_t end) {
  for (std::size_t x = begin; x < end; ++x) any[x + 1] = upper[x] | middle[x] | lower[x];
}

// The first index from `from` on (below `size`) whose byte is not zero, or
// `size`: eight bytes at a time over zeros.
std::size_t NextNonZero(const std::uint8_t* bytes, std::size_t from, std::size_t size) {
  while (from + 8 <= size) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + from, sizeof word);
    if (word != 0) break;
    from += 8;
  }
  while (from < size && bytes[from] == 0) ++from;
  return from;
}

// numerator / divisor rounded down, for 0 <= numerator and 0 < divisor
// below 2^53, with numerator + divisor within 64 bits and a quotient below
// 2^31, given 1 / divisor: the quotient in double precision is off by a
// few parts in 2^53 at most (the rounding of the numerator, of the
// reciprocal and of their product), so by far less than 1 below 2^31, and
// truncated it is the true one or one either side; the remainder then
// puts it right. So the result is the exact integer quotient on every
// system, at a fraction of the cost of a 64-bit division.
std::int64_t DivideDown(std::int64_t numerator, std::int64_t divisor, double reciprocal) {
  const std::int64_t estimate = static_cast<std::int64_t>(static_cast<double>(numerator) * reciprocal);
  const std::int64_t remainder = numerator - estimate * divisor;
  return remainder < 0 ? estimate - 1 : remainder >= divisor ? estimate + 1 : estimate;
}

// Rounded to the nearest, halves away from zero; `divisor` > 0.
std::int64_t DivideRounded(std::int64_t value, std::int64_t divisor) {
  const std::int64_t magnitude = (value < 0 ? -value : value) + divisor / 2;
  return value < 0 ? -(magnitude / divisor) : magnitude / divisor;
}

}  // namespace

GuidedOpacity::GuideTaps GuidedOpacity::TapsAt(ColourSampling sampling, std::int32_t position) {
  switch (sampling) {
    case ColourSampling::kHalved:
      return position % 2 == 0 ? GuideTaps{-2, {1, 1, 3, 3}} : GuideTaps{-1, {3, 3, 1, 1}};
    case ColourSampling::kFull:
      return {-1, {0, 8, 0, 0}};
    case ColourSampling::kUnknown:
      break;
  }
  return {-1, {2, 4, 2, 0}};
}

GuidedOpacity::GuidedOpacity(const Image& bgr, ColourResolution resolution, std::int32_t left, std::int32_t top)
    : bgr_(bgr),
      width_(static_cast<std::size_t>(bgr.width)),
      height_(bgr.height),
      resolution_(resolution),
      top_(top),
      across_{TapsAt(resolution.across, left), TapsAt(resolution.across, left + 1)},
      tiles_((bgr.width + kTile - 1) / kTile) {
  const std::size_t tiles = static_cast<std::size_t>(tiles_);
  opacity_.assign(static_cast<std::size_t>(kRingRows) * width_, 0);
  partial_.assign(static_cast<std::size_t>(kRingRows) * tiles, 0);
  last_partial_.assign(tiles + 2, -1);
  brightness_.assign(static_cast<std::size_t>(kRingRows) * width_, 0);
  colours_.assign(static_cast<std::size_t>(kRingRows) * 3 * width_, 0);
  brightness_row_.assign(static_cast<std::size_t>(kRingRows) * tiles, -1);
  squares_.assign(static_cast<std::size_t>(kFitRows) * width_, Square{});
  square_rows_.assign(static_cast<std::size_t>(kFitRows) * width_, -1);
  square_columns_.assign(width_, SquareColumn{0, 0, {}, {}, -2});
  column_guides_.assign(width_ * kGuideRows, 0);
  fit_columns_.assign(width_, FitColumn{{}, {}, {}, 0, -2});
  marks_.assign(static_cast<std::size_t>(kRingRows) * (width_ + kTile), 0);
  zone_.assign(width_, 0);
  column_state_.assign(width_, SumsFor::kElsewhere);
  around_.assign(width_ + 2, 0);
  row_partial_.assign(static_cast<std::size_t>(kRingRows), 0);
  // With a zero either side, so that a tile's neighbours need no tests.
  tile_rows_.assign(tiles + 2, 0);
  tile_active_.assign(tiles + 8, 0);
}

void GuidedOpacity::OpacityRowDone(std::int32_t y) {
  assert(y == rows_in_ && y < height_ && y <= rows_out_ + kLead);
  ++rows_in_;
  // Marked pixel by pixel, which vectorises, then read a tile (eight
  // bytes) at a time.
  static_assert(kTile == 8, "a tile's marks are read as one 64-bit word");
  std::uint8_t* marks = MarkRow(y);
  MarkPartial(OpacityRow(y), marks, width_);
  std::uint8_t* flags = partial_.data() + Slot(y) * static_cast<std::size_t>(tiles_);
  const bool any = MarkTiles(marks, y, flags, last_partial_.data() + 1, static_cast<std::size_t>(tiles_));
  row_partial_[Slot(y)] = any;
  if (any) latest_partial_ = y;
}

void GuidedOpacity::KeepBrightness(std::int32_t y, std::int32_t first, std::int32_t last) {
  std::int32_t* kept = brightness_row_.data() + Slot(y) * static_cast<std::size_t>(tiles_);
  const std::uint8_t* in = bgr_.Row(y);
  std::uint16_t* out = brightness_.data() + Slot(y) * width_;
  for (std::int32_t t = first; t <= last;) {
    if (kept[t] == y) {
      ++t;
      continue;
    }
    // The tiles not kept yet, at once.
    std::int32_t stop = t;
    for (; stop <= last && kept[stop] != y; ++stop) kept[stop] = y;
    const std::size_t begin = static_cast<std::size_t>(t) * kTile;
    const std::size_t end = std::min(width_, static_cast<std::size_t>(stop) * kTile);
    BrightnessPixels(in + 3 * begin, out + begin, end - begin);
    std::memcpy(colours_.data() + Slot(y) * 3 * width_ + 3 * begin, in + 3 * begin, 3 * (end - begin));
    t = stop;
  }
}

GuidedOpacity::GuideRows GuidedOpacity::RowsAround(std::int32_t y) const {
  GuideRows rows;
  const GuideTaps down = TapsAt(resolution_.down, top_ + y);
  for (std::int32_t j = 0; j < 4; ++j) {
    rows.luma[j] = brightness_.data() + Slot(ClampRow(y + down.first + j)) * width_;
    rows.weight[j] = down.weight[j];
  }
  rows.centre = brightness_.data() + Slot(y) * width_;
  rows.opacity = opacity_.data() + Slot(y) * width_;
  rows.colours = colours_.data() + Slot(y) * 3 * width_;
  return rows;
}

inline std::int32_t GuidedOpacity::Guide(const GuideRows& rows, std::int32_t x) const {
  const GuideTaps& across = across_[x & 1];
  const std::int32_t last = static_cast<std::int32_t>(width_) - 1;
  std::size_t columns[4];
  for (std::int32_t i = 0; i < 4; ++i) columns[i] = static_cast<std::size_t>(std::clamp(x + across.first + i, 0, last));
  std::int32_t sum = 0;
  for (std::int32_t j = 0; j < 4; ++j) {
    const std::uint16_t* luma = rows.luma[j];
    std::int32_t row = 0;
    for (std::int32_t i = 0; i < 4; ++i) row += across.weight[i] * luma[columns[i]];
    sum += rows.weight[j] * row;
  }
  return (sum + 32) >> 6;
}

inline void GuidedOpacity::SquareValues(const GuideRows& rows, std::int32_t x, std::int32_t guide,
                                        std::int32_t (&values)[4]) {
  const std::size_t centre = static_cast<std::size_t>(x);
  const std::int32_t shift = (guide - rows.centre[centre] + 128) >> 8;
  const std::uint8_t* colour = rows.colours + 3 * centre;
  values[0] = rows.opacity[centre];
  values[1] = colour[0] + shift;
  values[2] = colour[1] + shift;
  values[3] = colour[2] + shift;
}

GuidedOpacity::SumsFor GuidedOpacity::Standing(std::int32_t summed, std::int32_t y) {
  return summed == y ? SumsFor::kThisRow : summed == y - 1 ? SumsFor::kRowAbove : SumsFor::kElsewhere;
}

void GuidedOpacity::Fit(std::int32_t y, std::int32_t begin, std::int32_t end) {
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t first = std::max(begin - kRadius, 0), stop = std::min(end + kRadius, width);
  // Sums kept for the row above need the new bottom row's blurred
  // brightness only; others all the square's rows.
  bool anew = false;
  for (std::int32_t i = first; i < stop; ++i) anew |= Standing(square_columns_[i].row, y) == SumsFor::kElsewhere;
  KeepSquareRows(y, first, stop, anew);
  SumSquareColumns(y, first, stop, anew);
  FitSquares(y, begin, end);
}

inline void GuidedOpacity::KeepSquareRows(std::int32_t y, std::int32_t first, std::int32_t stop, bool anew) {
  // The blurred brightness of a row reads the brightness of the row below
  // it, and of a column more either side.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t first_tile = std::max(first - kGuideRadius, 0) / kTile;
  const std::int32_t last_tile = std::min(stop - 1 + kGuideRadius, width - 1) / kTile;
  for (std::int32_t j = anew ? y - kRadius - kGuideRadius : y + kRadius + kGuideRadius; j <= y + kRadius + kGuideRadius;
       ++j)
    KeepBrightness(ClampRow(j), first_tile, last_tile);
}

inline void GuidedOpacity::SumSquareColumns(std::int32_t y, std::int32_t first, std::int32_t stop, bool anew) {
  // Sums down the columns of the square's height, for the squares' columns
  // and a square's radius beyond them. Sums kept for the row above lose
  // its top row and gain the new bottom one; both rows, and the rows
  // around them that the blur reads, are still kept (the rings hold more
  // rows than the squares of a row and the rows handed in ahead of it
  // reach).
  SquareColumn* columns = square_columns_.data();
  const GuideRows entering = RowsAround(ClampRow(y + kRadius)), leaving_rows = RowsAround(ClampRow(y - kRadius - 1));
  GuideRows square_rows[kSide];
  if (anew) {
    for (std::int32_t j = 0; j < kSide; ++j) square_rows[j] = RowsAround(ClampRow(y - kRadius + j));
  }
  for (std::int32_t i = first; i < stop; ++i) {
    const std::size_t x = static_cast<std::size_t>(i);
    SquareColumn& column = columns[x];
    const SumsFor stands = Standing(column.row, y);
    if (stands == SumsFor::kThisRow) continue;
    std::int32_t values[kFitted];
    if (stands == SumsFor::kRowAbove) {
      // The leaving row's guide was kept when it entered.
      std::int32_t leaving[kFitted];
      const std::int32_t gin = Guide(entering, i);
      const std::int32_t gout = ColumnGuide(i, y - kRadius - 1);
      ColumnGuide(i, y + kRadius) = static_cast<std::uint16_t>(gin);
      SquareValues(entering, i, gin, values);
      SquareValues(leaving_rows, i, gout, leaving);
      column.brightness += gin - gout;
      column.brightness_squared += std::int64_t{gin} * gin - std::int64_t{gout} * gout;
      for (int k = 0; k < kFitted; ++k) {
        column.sum[k] += values[k] - leaving[k];
        column.product[k] += gin * values[k] - gout * leaving[k];
      }
    } else {
      column = SquareColumn{0, 0, {}, {}, y};
      for (std::int32_t j = 0; j < kSide; ++j) {
        const std::int32_t g = Guide(square_rows[j], i);
        ColumnGuide(i, y - kRadius + j) = static_cast<std::uint16_t>(g);
        SquareValues(square_rows[j], i, g, values);
        column.brightness += g;
        column.brightness_squared += std::int64_t{g} * g;
        for (int k = 0; k < kFitted; ++k) column.sum[k] += values[k], column.product[k] += g * values[k];
      }
    }
    column.row = y;
  }
}

inline void GuidedOpacity::FitSquares(std::int32_t y, std::int32_t begin, std::int32_t end) {
  // Along the row, the sums over each square, and its fit; columns beyond
  // the picture repeat its nearest one.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const SquareColumn* columns = square_columns_.data();
  const auto at = [width](std::int32_t i) { return static_cast<std::size_t>(std::clamp(i, 0, width - 1)); };
  Square* squares = squares_.data() + static_cast<std::size_t>(y % kFitRows) * width_;
  // A square's sums but ΣG² fit 32 bits (ΣGv is below n · 65280 · 510).
  std::int64_t syy = 0;
  std::int32_t sy = 0, sums[kFitted] = {}, products[kFitted] = {};
  const auto add = [&](const SquareColumn& column) {
    sy += column.brightness, syy += column.brightness_squared;
    for (int k = 0; k < kFitted; ++k) sums[k] += column.sum[k], products[k] += column.product[k];
  };
  const auto subtract = [&](const SquareColumn& column) {
    sy -= column.brightness, syy -= column.brightness_squared;
    for (int k = 0; k < kFitted; ++k) sums[k] -= column.sum[k], products[k] -= column.product[k];
  };
  for (std::int32_t i = begin - kRadius; i < begin + kRadius; ++i) add(columns[at(i)]);
  for (std::int32_t x = begin; x < end; ++x) {
    add(columns[at(x + kRadius)]);
    const std::int64_t variance = kCount * syy - std::int64_t{sy} * sy;
    const std::int64_t divisor = variance + kEpsilon;
    const double reciprocal = 1.0 / static_cast<double>(divisor);
    Square& square = squares[x];
    square.brightness = static_cast<std::int32_t>(sy);
    square.weight = static_cast<std::uint16_t>(DivideDown(variance << kWeightShift, divisor, reciprocal));
    for (int k = 0; k < kFitted; ++k) {
      const std::int64_t covariance = kCount * products[k] - std::int64_t{sy} * sums[k];
      std::int64_t slope = 0;
      // A square of one value (most of them for the opacity, beside a
      // partly transparent pixel) has no covariance: its slope is 0
      // without a division. Others round to the nearest, halves away from
      // zero.
      if (covariance != 0) {
        const std::int64_t magnitude = DivideDown(
            ((covariance < 0 ? -covariance : covariance) << kShift[k]) + divisor / 2, divisor, reciprocal);
        slope = covariance < 0 ? -magnitude : magnitude;
      }
      square.slope[k] = static_cast<std::int32_t>(slope);
      square.sum[k] = static_cast<std::int16_t>(sums[k]);
    }
    SquareRow(x, y) = y;
    subtract(columns[at(x - kRadius)]);
  }
}

void GuidedOpacity::Refit(std::int32_t y, std::int32_t begin, std::int32_t end, std::uint8_t* opacity) {
  // The squares the pixels that take the new opacity read: every one
  // centred within kRadius of the stretch (its gaps are no wider than
  // 2 kRadius).
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t first = std::max(begin - kRadius, 0), stop = std::min(end + kRadius, width);
  FitMissingSquares(y, first, stop);
  SumFitColumns(y, first, stop);
  RefitStretch(y, begin, end, opacity);
}

inline void GuidedOpacity::FitMissingSquares(std::int32_t y, std::int32_t first, std::int32_t stop) {
  // Where the sums of the fits were kept for the row above, the squares of
  // all but the new bottom row were there for them, and are still kept;
  // and the bottom row's are new (only this row's stretches reach that far
  // down, and their squares do not overlap), unless it is the picture's
  // last row again. Those are fitted without looking: the look would wait
  // on memory untouched for several rows, and fitting a square twice gives
  // the same fit. Elsewhere each row's squares are looked at.
  SumsFor* state = column_state_.data();
  bool anew = false;
  for (std::int32_t x = first; x < stop; ++x) {
    const SumsFor stands = Standing(fit_columns_[x].row, y);
    state[x - first] = stands;
    anew |= stands == SumsFor::kElsewhere;
  }
  const std::int32_t bottom = ClampRow(y + kRadius);
  for (std::int32_t j = 0; j < kSide; ++j) {
    const std::int32_t row = ClampRow(y - kRadius + j);
    const bool fit_kept = j < kSide - 1 || bottom != y + kRadius;
    if (fit_kept && !anew) continue;
    const auto missing = [&](std::int32_t x) {
      const SumsFor stands = state[x - first];
      if (stands == SumsFor::kThisRow) return false;
      if (stands == SumsFor::kRowAbove) return !fit_kept;
      return SquareRow(x, row) != row;
    };
    for (std::int32_t x = first; x < stop;) {
      if (!missing(x)) {
        ++x;
        continue;
      }
      std::int32_t next = x + 1;
      while (next < stop && missing(next)) ++next;
      Fit(row, x, next);
      x = next;
    }
  }
}

inline void GuidedOpacity::SumFitColumns(std::int32_t y, std::int32_t first, std::int32_t stop) {
  // Sums of the fits down the columns of the squares holding row y, moved
  // on from the row above where they were kept for it (the fit rows hold
  // the row that leaves).
  const Square* fits[kSide];
  for (std::int32_t j = 0; j < kSide; ++j) fits[j] = FitRow(ClampRow(y - kRadius + j));
  const Square* fits_out = FitRow(ClampRow(y - kRadius - 1));
  FitColumn* columns = fit_columns_.data();
  for (std::int32_t i = first; i < stop; ++i) {
    const std::size_t x = static_cast<std::size_t>(i);
    FitColumn& column = columns[x];
    const SumsFor stands = Standing(column.row, y);
    if (stands == SumsFor::kThisRow) continue;
    if (stands == SumsFor::kRowAbove) {
      // The row that enters, less the one that leaves.
      const Square& in = fits[kSide - 1][x];
      const Square& out = fits_out[x];
      for (int k = 0; k < kFitted; ++k) {
        column.slope[k] += std::int64_t{in.slope[k]} - out.slope[k];
        column.offset[k] += std::int64_t{in.slope[k]} * in.brightness - std::int64_t{out.slope[k]} * out.brightness;
        column.sum[k] += std::int32_t{in.sum[k]} - out.sum[k];
      }
      column.weight += std::int32_t{in.weight} - out.weight;
    } else {
      column = FitColumn{{}, {}, {}, 0, y};
      for (const Square* fit : fits) {
        const Square& square = fit[x];
        for (int k = 0; k < kFitted; ++k) {
          column.slope[k] += square.slope[k];
          column.offset[k] += std::int64_t{square.slope[k]} * square.brightness;
          column.sum[k] += square.sum[k];
        }
        column.weight += square.weight;
      }
    }
    column.row = y;
  }
}

inline void GuidedOpacity::RefitStretch(std::int32_t y, std::int32_t begin, std::int32_t end, std::uint8_t* opacity) {
  // Along the row, the sums of the fits over the squares holding each
  // pixel; columns beyond the picture repeat its nearest one.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const FitColumn* columns = fit_columns_.data();
  const std::uint8_t* zone = zone_.data();
  const auto at = [width](std::int32_t i) { return static_cast<std::size_t>(std::clamp(i, 0, width - 1)); };
  const std::uint16_t* luma = brightness_.data() + Slot(y) * width_;
  const std::uint8_t* colours = bgr_.Row(y);
  std::int64_t slopes[kFitted] = {}, offsets[kFitted] = {};
  std::int32_t sums[kFitted] = {}, weights = 0;
  const auto add = [&](const FitColumn& column) {
    for (int k = 0; k < kFitted; ++k) slopes[k] += column.slope[k], offsets[k] += column.offset[k];
    for (int k = 0; k < kFitted; ++k) sums[k] += column.sum[k];
    weights += column.weight;
  };
  const auto subtract = [&](const FitColumn& column) {
    for (int k = 0; k < kFitted; ++k) slopes[k] -= column.slope[k], offsets[k] -= column.offset[k];
    for (int k = 0; k < kFitted; ++k) sums[k] -= column.sum[k];
    weights -= column.weight;
  };
  // The value fitted k (the opacity, or a colour channel) of pixel x, once
  // at `value`, moved towards its fit.
  const auto refitted = [&](std::int32_t x, int k, std::int64_t value) {
    const std::int64_t numerator =
        kCount * luma[x] * slopes[k] - offsets[k] + std::int64_t{sums[k]} * (std::int64_t{1} << kShift[k]);
    // Each a division by a constant, which costs a multiplication.
    const std::int64_t quotient = k == 0 ? numerator / kFineDivisor : numerator / kColourFineDivisor;
    const std::int64_t fitted = std::clamp<std::int64_t>(quotient, 0, 255 * 256);
    return std::clamp<std::int64_t>(value + DivideRounded(std::int64_t{weights} * (fitted - 256 * value), kWeightDivisor),
                                    0, 255);
  };
  for (std::int32_t i = begin - kRadius; i < begin + kRadius; ++i) add(columns[at(i)]);
  for (std::int32_t x = begin; x < end; ++x) {
    add(columns[at(x + kRadius)]);
    if (zone[x]) {
      const std::int64_t p = opacity[x];
      std::int64_t level = refitted(x, 0, p);
      if (p == 0 && level < kSettle) level = 0;
      if (p == 255 && level > 255 - kSettle) level = 255;
      opacity[x] = static_cast<std::uint8_t>(level);
      if (level == 255) {
        opaque_beside_.push_back(x);
      } else if (level > 0) {
        const std::uint8_t* colour = colours + 3 * static_cast<std::size_t>(x);
        FittedColour fitted{x, {}};
        for (int c = 0; c < 3; ++c) fitted.bgr[c] = static_cast<std::uint8_t>(refitted(x, c + 1, colour[c]));
        fitted_colours_.push_back(fitted);
      }
    }
    subtract(columns[at(x - kRadius)]);
  }
}

void GuidedOpacity::Row(std::int32_t y, std::uint8_t* opacity) {
  assert(y == rows_out_ && rows_in_ >= std::min(height_, y + kLead + 1));
  ++rows_out_;
  std::memcpy(opacity, OpacityRow(y), width_);
  opaque_beside_.clear();
  fitted_colours_.clear();
  const std::int32_t above = std::max(y - 1, 0), below = std::min(y + 1, height_ - 1);
  if (row_partial_[Slot(above)] | row_partial_[Slot(y)] | row_partial_[Slot(below)]) RefitRow(y, opacity);
  KeepForLaterRows(y);
}

inline void GuidedOpacity::RefitRow(std::int32_t y, std::uint8_t* opacity) {
  // Tiles with a partly transparent pixel within one row, then within
  // one tile: only there can a pixel take a new opacity.
  const std::size_t tiles = static_cast<std::size_t>(tiles_);
  const std::int32_t above = std::max(y - 1, 0), below = std::min(y + 1, height_ - 1);
  std::uint8_t* rows = tile_rows_.data() + 1;
  const std::uint8_t* upper = partial_.data() + Slot(above) * tiles;
  const std::uint8_t* middle = partial_.data() + Slot(y) * tiles;
  const std::uint8_t* lower = partial_.data() + Slot(below) * tiles;
  for (std::size_t t = 0; t < tiles; ++t) rows[t] = upper[t] | middle[t] | lower[t];
  // A tile is active when it or a tile beside it is: the flags from one
  // tile to its left on, read from the buffer's start (rows[t - 1] would
  // step the unsigned index below zero for the first tile).
  const std::uint8_t* from_left = tile_rows_.data();
  std::uint8_t* active = tile_active_.data();
  for (std::size_t t = 0; t < tiles; ++t) active[t] = from_left[t] | from_left[t + 1] | from_left[t + 2];
  const std::int32_t width = static_cast<std::int32_t>(width_);
  for (std::int32_t t = 0; t < tiles_;) {
    t = static_cast<std::int32_t>(NextNonZero(active, static_cast<std::size_t>(t), tiles));
    if (t >= tiles_) break;
    std::int32_t last = t;
    while (last + 1 < tiles_ && active[last + 1]) ++last;
    RefitTiles(y, t * kTile, std::min(width, (last + 1) * kTile), opacity);
    t = last + 1;
  }
}

inline void GuidedOpacity::RefitTiles(std::int32_t y, std::int32_t a, std::int32_t b, std::uint8_t* opacity) {
  // The pixels within one pixel of a partly transparent one, in stretches
  // whose gaps are no wider than 2 kRadius (their squares overlap), each
  // refitted at once.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t above = std::max(y - 1, 0), below = std::min(y + 1, height_ - 1);
  std::uint8_t* zone = zone_.data();
  // Columns beyond the picture stay 0 in `around` (at 0 and width + 1).
  std::uint8_t* around = around_.data();
  MarksOfThreeRows(MarkRow(above), MarkRow(y), MarkRow(below), around, static_cast<std::size_t>(std::max(a - 1, 0)),
                   static_cast<std::size_t>(std::min(b + 1, width)));
  for (std::int32_t x = a; x < b; ++x) zone[x] = around[x] | around[x + 1] | around[x + 2];
  for (std::int32_t x = a; x < b;) {
    if (!zone[x]) {
      ++x;
      continue;
    }
    std::int32_t stretch_end = x + 1, gap = 0;
    for (std::int32_t i = x + 1; i < b && gap <= 2 * kRadius; ++i) {
      if (zone[i]) {
        stretch_end = i + 1, gap = 0;
      } else {
        ++gap;
      }
    }
    Refit(y, x, stretch_end, opacity);
    x = stretch_end;
  }
}

inline void GuidedOpacity::KeepForLaterRows(std::int32_t y) {
  // Row y is overwritten next. A later row reads its brightness through
  // the squares of a pixel beside a partly transparent one at most kLead
  // rows below, kReach + 1 columns aside at most: within the tiles next to
  // that one's.
  if (latest_partial_ < y) return;
  const std::size_t tiles = static_cast<std::size_t>(tiles_);
  std::uint8_t* keep = tile_active_.data();
  TilesSince(last_partial_.data(), y, keep, tiles);
  for (std::size_t t = 0; t < tiles;) {
    t = NextNonZero(keep, t, tiles);
    if (t >= tiles) break;
    std::size_t last = t;
    while (last + 1 < tiles && keep[last + 1]) ++last;
    KeepBrightness(y, static_cast<std::int32_t>(t), static_cast<std::int32_t>(last));
    t = last + 1;
  }
}

}  // namespace quorlin
