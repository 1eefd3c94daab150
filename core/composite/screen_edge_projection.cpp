#include "core/composite/screen_edge_projection.h"

#include <algorithm>
#include <cstring>

namespace quorlin {
namespace {

// What a tile holds, from the key's opacities.
enum TileFlag : std::uint8_t {
  kPartial = 1,  // 0 < k < 255
  kFull = 2,     // k = 255
  kBelowFull = 4,
  kOpaque = 8,  // k >= the core's level: core pixels lie only in such tiles
};

// Sums of N values a pixel over the square of `radius` around each pixel
// of `tile`, clipped to the picture. `values` cover `region`, which is the
// tile grown by the radius and clipped the same way; the sums run down the
// columns and then along each row, so a tile costs its region's pixels a
// few times, not the square's area per pixel.
template <int N, typename Rect>
void BoxSums(const std::int32_t* values, const Rect& region, const Rect& tile, std::int32_t radius,
             std::vector<std::int32_t>& column_sums, std::int32_t* out) {
  const std::size_t width = static_cast<std::size_t>(region.right - region.left);
  const auto row = [&](std::int32_t y) { return values + static_cast<std::size_t>(y - region.top) * width * N; };
  const auto add_row = [&](std::int32_t y, std::int32_t sign) {
    const std::int32_t* v = row(y);
    for (std::size_t i = 0; i < width * N; ++i) column_sums[i] += sign * v[i];
  };
  column_sums.assign(width * N, 0);
  for (std::int32_t y = std::max(region.top, tile.top - radius); y <= std::min(region.bottom - 1, tile.top + radius);
       ++y)
    add_row(y, 1);
  const std::size_t tile_width = static_cast<std::size_t>(tile.right - tile.left);
  for (std::int32_t y = tile.top; y < tile.bottom; ++y) {
    std::int32_t sum[N] = {};
    for (std::int32_t x = std::max(region.left, tile.left - radius);
         x <= std::min(region.right - 1, tile.left + radius); ++x)
      for (int p = 0; p < N; ++p) sum[p] += column_sums[static_cast<std::size_t>(x - region.left) * N + p];
    std::int32_t* line = out + static_cast<std::size_t>(y - tile.top) * tile_width * N;
    for (std::int32_t x = tile.left; x < tile.right; ++x) {
      for (int p = 0; p < N; ++p) line[static_cast<std::size_t>(x - tile.left) * N + p] = sum[p];
      const std::int32_t enter = x + radius + 1, leave = x - radius;
      if (enter < region.right)
        for (int p = 0; p < N; ++p) sum[p] += column_sums[static_cast<std::size_t>(enter - region.left) * N + p];
      if (leave >= region.left)
        for (int p = 0; p < N; ++p) sum[p] -= column_sums[static_cast<std::size_t>(leave - region.left) * N + p];
    }
    if (y + radius + 1 < region.bottom) add_row(y + radius + 1, 1);
    if (y - radius >= region.top) add_row(y - radius, -1);
  }
}

}  // namespace

EdgeProjection::EdgeProjection(const Image& bgr, const std::uint8_t* key)
    : bgr_(bgr),
      key_(key),
      width_(static_cast<std::size_t>(bgr.width)),
      height_(bgr.height),
      columns_((bgr.width + kTile - 1) / kTile),
      bands_((bgr.height + kTile - 1) / kTile) {
  const std::size_t tiles = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(bands_);
  std::vector<std::uint8_t> flags(tiles, 0);
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::uint8_t* k = key_ + static_cast<std::size_t>(y) * width_;
    std::uint8_t* tile = flags.data() + static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(columns_);
    for (std::int32_t c = 0; c < columns_; ++c) {
      const std::size_t begin = static_cast<std::size_t>(c) * kTile;
      const std::size_t end = std::min(width_, begin + kTile);
      std::uint8_t lowest = 255, highest = 0, partial = 0;
      for (std::size_t x = begin; x < end; ++x) {
        lowest = std::min(lowest, k[x]);
        highest = std::max(highest, k[x]);
        partial |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(k[x] - 1) < 254);
      }
      tile[c] |= static_cast<std::uint8_t>((partial ? kPartial : 0) | (highest == 255 ? kFull : 0) |
                                           (lowest < 255 ? kBelowFull : 0) | (highest >= kCoreLevel ? kOpaque : 0));
    }
  }
  // Everything the stage reads lies within one tile of a pixel's own.
  static_assert(kReach <= kTile, "the neighbouring tiles must cover the stage's reach");
  active_.assign(tiles, 0);
  for (std::int32_t b = 0; b < bands_; ++b) {
    for (std::int32_t c = 0; c < columns_; ++c) {
      std::uint8_t around = 0;
      for (std::int32_t j = std::max(b - 1, 0); j <= std::min(b + 1, bands_ - 1); ++j)
        for (std::int32_t i = std::max(c - 1, 0); i <= std::min(c + 1, columns_ - 1); ++i)
          around |= flags[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(i)];
      const std::uint8_t own = flags[static_cast<std::size_t>(b) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)];
      const bool candidates = (own & kPartial) || ((own & kFull) && (around & kBelowFull));
      const bool active = (around & kOpaque) && candidates;
      active_[static_cast<std::size_t>(b) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)] = active;
      any_ = any_ || active;
    }
  }
  if (any_) {
    subject_.assign(static_cast<std::size_t>(kTile) * width_ * 3, -1);
    kept_.assign(static_cast<std::size_t>(kSubjectRadius) * width_ * 3, 0);
  }
}

const std::uint8_t* EdgeProjection::Source(std::int32_t y) const {
  if (y < kept_below_) return kept_.data() + static_cast<std::size_t>(y % kSubjectRadius) * width_ * 3;
  return bgr_.Row(y);
}

bool EdgeProjection::Core(std::int32_t x, std::int32_t y) const {
  // Beyond the picture counts as not opaque, so its edge is no core.
  if (x < 1 || y < 1 || x + 1 >= static_cast<std::int32_t>(width_) || y + 1 >= height_) return false;
  return Key(x, y) >= kCoreLevel && Key(x - 1, y) >= kCoreLevel && Key(x + 1, y) >= kCoreLevel &&
         Key(x, y - 1) >= kCoreLevel && Key(x, y + 1) >= kCoreLevel;
}

void EdgeProjection::PrepareBand(std::int32_t band) {
  band_ = band;
  for (std::int32_t c = 0; c < columns_; ++c)
    if (active_[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)])
      PrepareTile(c, band);
}

void EdgeProjection::PrepareTile(std::int32_t column, std::int32_t band) {
  const std::int32_t width = static_cast<std::int32_t>(width_);
  const Rect tile{column * kTile, band * kTile, std::min(width, (column + 1) * kTile),
                  std::min(height_, (band + 1) * kTile)};
  const auto grown = [&](std::int32_t by) {
    return Rect{std::max(tile.left - by, 0), std::max(tile.top - by, 0), std::min(tile.right + by, width),
                std::min(tile.bottom + by, height_)};
  };
  const std::size_t tile_pixels = static_cast<std::size_t>(tile.right - tile.left) *
                                  static_cast<std::size_t>(tile.bottom - tile.top);

  // The core's observed colours and their count, summed over each pixel's
  // square.
  const Rect region = grown(kSubjectRadius);
  const std::size_t region_width = static_cast<std::size_t>(region.right - region.left);
  values_.resize(region_width * static_cast<std::size_t>(region.bottom - region.top) * 4);
  for (std::int32_t y = region.top; y < region.bottom; ++y) {
    const std::uint8_t* in = Source(y);
    std::int32_t* v = values_.data() + static_cast<std::size_t>(y - region.top) * region_width * 4;
    for (std::int32_t x = region.left; x < region.right; ++x, v += 4) {
      const bool core = Core(x, y);
      for (int c = 0; c < 3; ++c) v[c] = core ? in[3 * x + c] : 0;
      v[3] = core ? 1 : 0;
    }
  }
  sums_.resize(tile_pixels * 4);
  BoxSums<4>(values_.data(), region, tile, kSubjectRadius, columns_sum_, sums_.data());

  // The pixels below 255 around each pixel, for reopening opaque ones.
  const Rect near_region = grown(kReopenReach);
  const std::size_t near_width = static_cast<std::size_t>(near_region.right - near_region.left);
  values_.resize(near_width * static_cast<std::size_t>(near_region.bottom - near_region.top));
  for (std::int32_t y = near_region.top; y < near_region.bottom; ++y) {
    std::int32_t* v = values_.data() + static_cast<std::size_t>(y - near_region.top) * near_width;
    for (std::int32_t x = near_region.left; x < near_region.right; ++x) v[x - near_region.left] = Key(x, y) < 255;
  }
  near_.resize(tile_pixels);
  BoxSums<1>(values_.data(), near_region, tile, kReopenReach, columns_sum_, near_.data());

  std::size_t i = 0;
  for (std::int32_t y = tile.top; y < tile.bottom; ++y) {
    std::int16_t* out = subject_.data() + (static_cast<std::size_t>(y - tile.top) * width_ + static_cast<std::size_t>(tile.left)) * 3;
    for (std::int32_t x = tile.left; x < tile.right; ++x, ++i, out += 3) {
      const std::uint8_t k = Key(x, y);
      const std::int32_t* sum = sums_.data() + 4 * i;
      const std::int32_t count = sum[3];
      const bool candidate = (k > 0 && k < 255) || (k == 255 && near_[i] > 0);
      if (!candidate || count < kMinCoreSamples) {
        out[0] = -1;
        continue;
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::int16_t>((16 * sum[c] + count / 2) / count);
    }
  }
}

void EdgeProjection::Row(std::int32_t y, const std::int32_t* screen, std::uint8_t* opacity) {
  if (!any_) return;
  const std::int32_t band = y / kTile;
  if (band != band_) PrepareBand(band);
  const std::uint8_t* in = bgr_.Row(y);
  const std::int16_t* subject = subject_.data() + static_cast<std::size_t>(y - band * kTile) * width_ * 3;
  constexpr std::int64_t kMinLength2 = std::int64_t{16 * kMinContrast} * (16 * kMinContrast);
  for (std::int32_t c = 0; c < columns_; ++c) {
    if (!active_[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)])
      continue;
    const std::size_t end = std::min(width_, static_cast<std::size_t>(c + 1) * kTile);
    for (std::size_t x = static_cast<std::size_t>(c) * kTile; x < end; ++x) {
      const std::int16_t* f = subject + 3 * x;
      if (f[0] < 0) continue;
      // d = F - B and o = I - B, all in 1/16 level; the estimate of the
      // screen is bounded so that the products stay far inside 64 bits.
      std::int64_t dd = 0, od = 0, oo = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const std::int64_t b = std::clamp<std::int32_t>(screen[3 * x + ch], 0, 16 * 255);
        const std::int64_t d = f[ch] - b, o = 16 * std::int64_t{in[3 * x + ch]} - b;
        dd += d * d, od += o * d, oo += o * o;
      }
      if (dd <= kMinLength2) continue;
      // With a = clamp(o.d, 0, d.d), |o - (a / d.d) d|^2 d.d is
      // |o|^2 d.d - 2 a o.d + a^2: the residual test without a division.
      const std::int64_t a = std::clamp<std::int64_t>(od, 0, dd);
      const std::int64_t residual = oo * dd - 2 * a * od + a * a;
      if (100 * residual >= kResidual * dd * dd) continue;
      const std::int64_t projected = (255 * a + dd / 2) / dd;
      if (projected >= opacity[x]) continue;
      // An opaque pixel moves only when it lies clearly off the subject's
      // colour towards the screen, (1 - a)|d| > kReopenMargin: noise
      // alone would otherwise speckle a solid inside with see-through
      // pixels. ((d.d - a)^2 > m^2 d.d, exactly.)
      constexpr std::int64_t kMargin2 = std::int64_t{16 * kReopenMargin} * (16 * kReopenMargin);
      if (opacity[x] == 255 && (dd - a) * (dd - a) <= kMargin2 * dd) continue;
      opacity[x] = static_cast<std::uint8_t>(projected);
    }
  }
  // The rows the next band's tiles read above it, kept before the caller
  // overwrites them.
  const std::int32_t next = band + 1;
  if (y % kTile >= kTile - kSubjectRadius && next < bands_ &&
      std::any_of(active_.begin() + static_cast<std::ptrdiff_t>(next) * columns_,
                  active_.begin() + static_cast<std::ptrdiff_t>(next + 1) * columns_,
                  [](std::uint8_t a) { return a != 0; }))
    std::memcpy(kept_.data() + static_cast<std::size_t>(y % kSubjectRadius) * width_ * 3, in, width_ * 3);
  kept_below_ = y + 1;
}

}  // namespace quorlin
