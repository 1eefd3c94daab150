#include "core/composite/screen_guided_opacity.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/composite/vector_clones.h"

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

// Whether each tile of a row holds an opacity strictly between 0 and 255.
QUORLIN_VECTOR_CLONES
std::uint8_t AnyPartial(const std::uint8_t* __restrict opacity, std::size_t pixels) {
  std::uint8_t any = 0;
  for (std::size_t x = 0; x < pixels; ++x)
    any |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(opacity[x] - 1) < 254);
  return any;
}

// Rounded to the nearest, halves away from zero; `divisor` > 0.
std::int64_t DivideRounded(std::int64_t value, std::int64_t divisor) {
  const std::int64_t magnitude = (value < 0 ? -value : value) + divisor / 2;
  return value < 0 ? -(magnitude / divisor) : magnitude / divisor;
}

}  // namespace

GuidedOpacity::GuidedOpacity(const Image& bgr)
    : bgr_(bgr),
      width_(static_cast<std::size_t>(bgr.width)),
      height_(bgr.height),
      tiles_((bgr.width + kTile - 1) / kTile) {
  const std::size_t tiles = static_cast<std::size_t>(tiles_);
  opacity_.assign(static_cast<std::size_t>(kRingRows) * width_, 0);
  partial_.assign(static_cast<std::size_t>(kRingRows) * tiles, 0);
  last_partial_.assign(tiles, -1);
  brightness_.assign(static_cast<std::size_t>(kRingRows) * width_, 0);
  brightness_row_.assign(static_cast<std::size_t>(kRingRows) * tiles, -1);
  slope_.assign(static_cast<std::size_t>(kFitRows) * width_, 0);
  weight_.assign(static_cast<std::size_t>(kFitRows) * width_, 0);
  slope_brightness_.assign(static_cast<std::size_t>(kFitRows) * width_, 0);
  opacity_sum_.assign(static_cast<std::size_t>(kFitRows) * width_, 0);
  fit_row_.assign(static_cast<std::size_t>(kFitRows) * tiles, -1);
  // A stretch is at most the picture's width and a square's reach either
  // side.
  const std::size_t stretch = width_ + 2 * kReach + 2;
  for (std::vector<std::int64_t>& column : columns_) column.resize(stretch);
  near_partial_.resize(stretch);
  tile_rows_.resize(tiles);
  tile_active_.resize(tiles);
}

void GuidedOpacity::OpacityRowDone(std::int32_t y) {
  const std::uint8_t* row = OpacityRow(y);
  std::uint8_t* flags = partial_.data() + Slot(y) * static_cast<std::size_t>(tiles_);
  for (std::int32_t t = 0; t < tiles_; ++t) {
    const std::size_t begin = static_cast<std::size_t>(t) * kTile;
    const std::size_t end = std::min(width_, begin + kTile);
    flags[t] = AnyPartial(row + begin, end - begin);
    if (flags[t]) last_partial_[static_cast<std::size_t>(t)] = y;
  }
}

void GuidedOpacity::KeepBrightness(std::int32_t y, std::int32_t tile) {
  std::int32_t& kept = brightness_row_[Slot(y) * static_cast<std::size_t>(tiles_) + static_cast<std::size_t>(tile)];
  if (kept == y) return;
  kept = y;
  const std::size_t begin = static_cast<std::size_t>(tile) * kTile;
  const std::size_t end = std::min(width_, begin + kTile);
  const std::uint8_t* in = bgr_.Row(y);
  std::uint16_t* out = brightness_.data() + Slot(y) * width_;
  for (std::size_t x = begin; x < end; ++x)
    out[x] = static_cast<std::uint16_t>(29 * in[3 * x] + 150 * in[3 * x + 1] + 77 * in[3 * x + 2]);
}

void GuidedOpacity::Fit(std::int32_t y, std::int32_t tile) {
  std::int32_t& kept = fit_row_[static_cast<std::size_t>(y % kFitRows) * static_cast<std::size_t>(tiles_) +
                                static_cast<std::size_t>(tile)];
  if (kept == y) return;
  kept = y;
  for (std::int32_t j = y - kRadius; j <= y + kRadius; ++j)
    for (std::int32_t t = std::max(tile - 1, 0); t <= std::min(tile + 1, tiles_ - 1); ++t)
      KeepBrightness(ClampRow(j), t);

  // Sums down the columns of the square's height, for the tile's columns
  // and a square's radius beyond them; columns beyond the picture repeat
  // its nearest one.
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t begin = tile * kTile, end = std::min(width, begin + kTile);
  const std::int32_t from = begin - kRadius, to = end + kRadius;
  const std::size_t span = static_cast<std::size_t>(to - from);
  std::vector<std::int64_t>& column_y = columns_[0];
  std::vector<std::int64_t>& column_p = columns_[1];
  std::vector<std::int64_t>& column_yy = columns_[2];
  std::vector<std::int64_t>& column_yp = columns_[3];
  for (std::vector<std::int64_t>& column : columns_) std::fill_n(column.begin(), span, 0);
  for (std::int32_t j = y - kRadius; j <= y + kRadius; ++j) {
    const std::int32_t row = ClampRow(j);
    const std::uint16_t* luma = brightness_.data() + Slot(row) * width_;
    const std::uint8_t* p = OpacityRow(row);
    for (std::int32_t i = from; i < to; ++i) {
      const std::size_t x = static_cast<std::size_t>(std::clamp(i, 0, width - 1));
      const std::size_t k = static_cast<std::size_t>(i - from);
      const std::int64_t v = luma[x], o = p[x];
      column_y[k] += v, column_p[k] += o, column_yy[k] += v * v, column_yp[k] += v * o;
    }
  }

  // Along the row, the sums over each square, and its fit.
  const std::size_t fit = static_cast<std::size_t>(y % kFitRows) * width_;
  std::int64_t sy = 0, sp = 0, syy = 0, syp = 0;
  for (std::size_t k = 0; k < std::size_t{2 * kRadius}; ++k)
    sy += column_y[k], sp += column_p[k], syy += column_yy[k], syp += column_yp[k];
  for (std::int32_t x = begin; x < end; ++x) {
    const std::size_t enter = static_cast<std::size_t>(x - begin + 2 * kRadius);
    sy += column_y[enter], sp += column_p[enter], syy += column_yy[enter], syp += column_yp[enter];
    const std::int64_t covariance = kCount * syp - sy * sp;
    std::int64_t slope = 0;
    // A square of one opacity (most of them, beside a partly transparent
    // pixel) has no covariance: its slope is 0 without a division.
    if (covariance != 0) slope = DivideRounded(covariance * kOne, kCount * syy - sy * sy + kEpsilon);
    const std::size_t at = fit + static_cast<std::size_t>(x);
    const std::int64_t variance = kCount * syy - sy * sy;
    weight_[at] = static_cast<std::int32_t>((variance << kWeightShift) / (variance + kEpsilon));
    slope_[at] = static_cast<std::int32_t>(slope);
    slope_brightness_[at] = slope * sy;
    opacity_sum_[at] = static_cast<std::int32_t>(sp);
    const std::size_t leave = static_cast<std::size_t>(x - begin);
    sy -= column_y[leave], sp -= column_p[leave], syy -= column_yy[leave], syp -= column_yp[leave];
  }
}

void GuidedOpacity::Refit(std::int32_t y, std::int32_t first, std::int32_t last, std::uint8_t* opacity) {
  for (std::int32_t j = y - kRadius; j <= y + kRadius; ++j)
    for (std::int32_t t = std::max(first - 1, 0); t <= std::min(last + 1, tiles_ - 1); ++t) Fit(ClampRow(j), t);

  const std::int32_t width = static_cast<std::int32_t>(width_);
  const std::int32_t begin = first * kTile, end = std::min(width, (last + 1) * kTile);

  // The pixels that take the new opacity: those within one pixel of a
  // partly transparent one, inside the picture.
  std::uint8_t* near = near_partial_.data();
  for (std::int32_t i = begin - 1; i <= end; ++i) {
    std::uint8_t any = 0;
    if (i >= 0 && i < width)
      for (std::int32_t j = std::max(y - 1, 0); j <= std::min(y + 1, height_ - 1); ++j) {
        const std::uint8_t o = OpacityRow(j)[i];
        any |= static_cast<std::uint8_t>(o > 0 && o < 255);
      }
    near[i - begin + 1] = any;
  }

  // Sums of the fits down the columns of the squares holding row y, then
  // along the row.
  const std::int32_t from = begin - kRadius, to = end + kRadius;
  const std::size_t span = static_cast<std::size_t>(to - from);
  std::vector<std::int64_t>& column_slope = columns_[0];    // ΣA
  std::vector<std::int64_t>& column_offset = columns_[1];   // Σ A ΣY
  std::vector<std::int64_t>& column_opacity = columns_[2];  // ΣΣp
  std::vector<std::int64_t>& column_weight = columns_[3];   // ΣW
  for (std::vector<std::int64_t>& column : columns_) std::fill_n(column.begin(), span, 0);
  for (std::int32_t j = y - kRadius; j <= y + kRadius; ++j) {
    const std::size_t fit = static_cast<std::size_t>(ClampRow(j) % kFitRows) * width_;
    for (std::int32_t i = from; i < to; ++i) {
      const std::size_t x = fit + static_cast<std::size_t>(std::clamp(i, 0, width - 1));
      const std::size_t k = static_cast<std::size_t>(i - from);
      column_slope[k] += slope_[x], column_offset[k] += slope_brightness_[x], column_opacity[k] += opacity_sum_[x];
      column_weight[k] += weight_[x];
    }
  }
  const std::uint16_t* luma = brightness_.data() + Slot(y) * width_;
  std::int64_t slopes = 0, offsets = 0, opacities = 0, weights = 0;
  for (std::size_t k = 0; k < std::size_t{2 * kRadius}; ++k)
    slopes += column_slope[k], offsets += column_offset[k], opacities += column_opacity[k], weights += column_weight[k];
  for (std::int32_t x = begin; x < end; ++x) {
    const std::size_t enter = static_cast<std::size_t>(x - begin + 2 * kRadius);
    slopes += column_slope[enter], offsets += column_offset[enter], opacities += column_opacity[enter],
        weights += column_weight[enter];
    if (near[x - begin] | near[x - begin + 1] | near[x - begin + 2]) {
      const std::int64_t numerator = kCount * luma[x] * slopes - offsets + kOne * opacities;
      const std::int64_t fitted = std::clamp<std::int64_t>(numerator / kFineDivisor, 0, 255 * 256);
      const std::int64_t p = opacity[x];
      std::int64_t level =
          std::clamp<std::int64_t>(p + DivideRounded(weights * (fitted - 256 * p), kWeightDivisor), 0, 255);
      if (p == 0 && level < kSettle) level = 0;
      if (p == 255 && level > 255 - kSettle) level = 255;
      opacity[x] = static_cast<std::uint8_t>(level);
    }
    const std::size_t leave = static_cast<std::size_t>(x - begin);
    slopes -= column_slope[leave], offsets -= column_offset[leave], opacities -= column_opacity[leave],
        weights -= column_weight[leave];
  }
}

void GuidedOpacity::Row(std::int32_t y, std::uint8_t* opacity) {
  std::memcpy(opacity, OpacityRow(y), width_);
  // Tiles with a partly transparent pixel within one row, then within one
  // tile: only there can a pixel take a new opacity.
  std::uint8_t* rows = tile_rows_.data();
  for (std::int32_t t = 0; t < tiles_; ++t) {
    std::uint8_t any = 0;
    for (std::int32_t j = std::max(y - 1, 0); j <= std::min(y + 1, height_ - 1); ++j) any |= Partial(j, t) ? 1 : 0;
    rows[t] = any;
  }
  std::uint8_t* active = tile_active_.data();
  bool any_active = false;
  for (std::int32_t t = 0; t < tiles_; ++t) {
    active[t] = rows[t] | (t > 0 ? rows[t - 1] : 0) | (t + 1 < tiles_ ? rows[t + 1] : 0);
    any_active = any_active || active[t];
  }
  if (any_active) {
    for (std::int32_t t = 0; t < tiles_;) {
      if (!active[t]) {
        ++t;
        continue;
      }
      std::int32_t last = t;
      while (last + 1 < tiles_ && active[last + 1]) ++last;
      Refit(y, t, last, opacity);
      t = last + 1;
    }
  }
  // Row y is overwritten next. A later row reads its brightness through
  // the squares of a pixel beside a partly transparent one at most kLead
  // rows below, and through tiles that reach at most three tiles aside
  // (the pixel's own tile, the squares' and their columns').
  for (std::int32_t t = 0; t < tiles_; ++t) {
    bool needed = false;
    for (std::int32_t u = std::max(t - 3, 0); u <= std::min(t + 3, tiles_ - 1); ++u)
      needed = needed || last_partial_[static_cast<std::size_t>(u)] >= y;
    if (needed) KeepBrightness(y, t);
  }
}

}  // namespace quorlin
