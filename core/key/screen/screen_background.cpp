#include "core/key/screen/screen_background.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace quorlin {
namespace {

constexpr int kValues = 4;  // blue, green, red, excess

// The share of its samples (of 256, relative to open screen's) that a cell
// must give to the clean ones to count as clean screen itself.
constexpr std::int32_t kOpenScreenShare = 240;
using CellValues = std::array<std::int32_t, kValues>;

struct Level {
  std::int32_t columns = 0, rows = 0;
  std::vector<CellValues> values;
  std::vector<std::uint8_t> known;
  CellValues& At(std::int32_t c, std::int32_t r) { return values[static_cast<std::size_t>(r) * columns + c]; }
  std::uint8_t& Known(std::int32_t c, std::int32_t r) { return known[static_cast<std::size_t>(r) * columns + c]; }
};

Level NewLevel(std::int32_t columns, std::int32_t rows) {
  Level level;
  level.columns = columns;
  level.rows = rows;
  level.values.resize(static_cast<std::size_t>(columns) * rows);
  level.known.resize(static_cast<std::size_t>(columns) * rows);
  return level;
}

std::int32_t RoundedMean(std::int64_t sum, std::int64_t count) {
  const std::int64_t twice = 2 * sum + (sum >= 0 ? count : -count);
  return static_cast<std::int32_t>(twice / (2 * count));
}

// Fills the cells not known from the known ones around them, smoothly:
// a pyramid of 2 x 2 means of the known cells is built up to one cell, and
// each unknown cell then takes the bilinear interpolation of the level
// above it, from the top down. `fallback` is used when nothing is known.
void FillUnknown(Level& base, const CellValues& fallback) {
  std::vector<Level> levels;
  levels.push_back(std::move(base));
  while (levels.back().columns > 1 || levels.back().rows > 1) {
    Level& fine = levels.back();
    Level coarse = NewLevel((fine.columns + 1) / 2, (fine.rows + 1) / 2);
    for (std::int32_t r = 0; r < coarse.rows; ++r) {
      for (std::int32_t c = 0; c < coarse.columns; ++c) {
        std::array<std::int64_t, kValues> sum{};
        std::int64_t count = 0;
        for (std::int32_t dr = 0; dr < 2; ++dr) {
          for (std::int32_t dc = 0; dc < 2; ++dc) {
            const std::int32_t fc = 2 * c + dc, fr = 2 * r + dr;
            if (fc >= fine.columns || fr >= fine.rows || !fine.Known(fc, fr)) continue;
            ++count;
            for (int v = 0; v < kValues; ++v) sum[v] += fine.At(fc, fr)[v];
          }
        }
        if (count == 0) continue;
        coarse.Known(c, r) = 1;
        for (int v = 0; v < kValues; ++v) coarse.At(c, r)[v] = RoundedMean(sum[v], count);
      }
    }
    levels.push_back(std::move(coarse));
  }
  Level& top = levels.back();
  if (!top.Known(0, 0)) {
    top.At(0, 0) = fallback;
    top.Known(0, 0) = 1;
  }
  for (std::size_t k = levels.size() - 1; k-- > 0;) {
    Level& fine = levels[k];
    Level& coarse = levels[k + 1];
    for (std::int32_t r = 0; r < fine.rows; ++r) {
      // A fine centre lies a quarter of a coarse cell from its parent's,
      // towards one neighbour: weights 3/4 and 1/4 along each side.
      const std::int32_t r0 = r / 2, r1 = std::clamp(r % 2 ? r0 + 1 : r0 - 1, 0, coarse.rows - 1);
      for (std::int32_t c = 0; c < fine.columns; ++c) {
        if (fine.Known(c, r)) continue;
        const std::int32_t c0 = c / 2, c1 = std::clamp(c % 2 ? c0 + 1 : c0 - 1, 0, coarse.columns - 1);
        for (int v = 0; v < kValues; ++v) {
          const std::int64_t sum = 9 * static_cast<std::int64_t>(coarse.At(c0, r0)[v]) + 3 * coarse.At(c1, r0)[v] +
                                   3 * coarse.At(c0, r1)[v] + coarse.At(c1, r1)[v];
          fine.At(c, r)[v] = RoundedMean(sum, 16);
        }
      }
    }
  }
  base = std::move(levels.front());
}

// What a pass takes as clean screen. A change of the screen's light scales
// its three channels together, while anything in front of it (smoke, a
// veil, hair) mixes another colour in and moves the channels apart: so a
// sample counts when its two other channels are within `spread` levels of
// the reference's scaled to the sample's dominant channel, its dominant
// channel within the given share of the reference's (in tenths), and its
// raw opacity (1 minus its excess over the reference's) at most
// `raw_limit` thousandths.
struct Acceptance {
  std::int32_t raw_limit;
  std::int32_t spread;
  std::int32_t lowest_tenths, highest_tenths;
};

struct Sampling {
  std::int32_t step;
  std::int32_t min_count;
};

// Whether sample `p` (blue, green, red) is the reference's screen under
// other light, by the proportions of its channels (the raw opacity is
// tested apart).
bool Accepted(const std::uint8_t* p, const CellValues& ref, int dominant, const Acceptance& accept) {
  const int o1 = (dominant + 1) % 3, o2 = (dominant + 2) % 3;
  // With r the reference and p the sample: |p_c - r_c * p_d / r_d| <=
  // spread, multiplied out by r_d (in 1/16 level).
  const std::int64_t ref_d = std::max<std::int32_t>(ref[dominant], 16);
  if (10 * 16 * p[dominant] < accept.lowest_tenths * ref_d || 10 * 16 * p[dominant] > accept.highest_tenths * ref_d)
    return false;
  const std::int64_t allowed = accept.spread * ref_d;
  return std::abs(p[o1] * ref_d - p[dominant] * static_cast<std::int64_t>(ref[o1])) <= allowed &&
         std::abs(p[o2] * ref_d - p[dominant] * static_cast<std::int64_t>(ref[o2])) <= allowed;
}

// A pass's sums per cell: of the accepted samples' values, how many were
// accepted, and how many were seen (visible).
struct CellSums {
  std::array<std::int64_t, kValues> sum{};
  std::int64_t count = 0;
  std::int64_t seen = 0;
};

// The level a pass found: the means of the accepted samples of each cell
// with at least min_count of them, which are known; with `shares`, each
// cell's share of accepted samples (0..256).
Level PassLevel(const std::vector<CellSums>& sums, const Level& reference, const Sampling& sampling,
                std::vector<std::int32_t>* shares) {
  Level level = NewLevel(reference.columns, reference.rows);
  if (shares != nullptr) {
    shares->assign(sums.size(), 0);
    for (std::size_t i = 0; i < sums.size(); ++i) {
      if (sums[i].seen > 0) (*shares)[i] = static_cast<std::int32_t>(256 * sums[i].count / sums[i].seen);
    }
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (sums[i].count < sampling.min_count) continue;
    level.known[i] = 1;
    for (int v = 0; v < kValues; ++v) level.values[i][v] = RoundedMean(16 * sums[i].sum[v], sums[i].count);
  }
  return level;
}

// Samples every `step`-th pixel of every `step`-th row, compares it with
// its cell's reference in `reference` and adds the accepted ones to the
// cell's means. Cells with at least min_count accepted samples are known.
// With `histogram`, every visible sample's raw opacity is counted there;
// with `shares`, each cell's share of accepted samples (0..256).
Level Pass(const Image& bgr, const Image* alpha, int dominant, const Level& reference, std::int32_t cell,
           const Sampling& sampling, const Acceptance& accept, std::vector<std::uint32_t>* histogram,
           std::vector<std::int32_t>* shares) {
  std::vector<CellSums> sums(reference.values.size());
  // 1000 / excess of each reference cell in 16.16 fixed point, so that a
  // sample costs no division.
  std::vector<std::int64_t> inverse(reference.values.size());
  for (std::size_t i = 0; i < inverse.size(); ++i) {
    const std::int64_t excess16 = std::max<std::int32_t>(reference.values[i][3], 16);
    inverse[i] = (std::int64_t{1000} << 16) / excess16;
  }
  const int o1 = (dominant + 1) % 3, o2 = (dominant + 2) % 3;
  for (std::int32_t y = 0; y < bgr.height; y += sampling.step) {
    const std::uint8_t* row = bgr.Row(y);
    const std::uint8_t* alpha_row = alpha != nullptr ? alpha->Row(y) : nullptr;
    const std::size_t cell_row = static_cast<std::size_t>(y / cell) * reference.columns;
    // The sample's cell column, moved on as x passes each cell's end.
    std::size_t cell_column = 0;
    std::int32_t cell_end = cell;
    for (std::int32_t x = 0; x < bgr.width; x += sampling.step) {
      for (; x >= cell_end; cell_end += cell) ++cell_column;
      if (alpha_row != nullptr && alpha_row[x] < 128) continue;
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      const std::size_t i = cell_row + cell_column;
      const CellValues& ref = reference.values[i];
      CellSums& s = sums[i];
      ++s.seen;
      const std::int32_t excess16 = 16 * (p[dominant] - std::max(p[o1], p[o2]));
      const std::int64_t raw = ((ref[3] - excess16) * inverse[i]) >> 16;
      if (histogram != nullptr) {
        const std::int64_t bin = std::clamp<std::int64_t>(raw, ScreenBackground::kRawLowest,
                                                          ScreenBackground::kRawHighest) -
                                 ScreenBackground::kRawLowest;
        ++(*histogram)[static_cast<std::size_t>(bin)];
      }
      if (raw > accept.raw_limit || !Accepted(p, ref, dominant, accept)) continue;
      ++s.count;
      for (int c = 0; c < 3; ++c) s.sum[c] += p[c];
      s.sum[3] += excess16 / 16;
    }
  }
  return PassLevel(sums, reference, sampling, shares);
}

// Open screen gives nearly all its samples to the clean ones; a cell the
// subject's edge, hair or faint smoke crosses gives fewer, and those it
// gives lie a little towards the subject. Such cells are filled from the
// open screen around them instead: measured on the keying benchmark's
// tuning pictures, the screen behind hair came out 1-5 levels too dull
// otherwise. Shares are taken relative to the median of the clean cells',
// which stands for open screen however noisy it is (most clean cells are
// open screen), and cells below kOpenScreenShare of it become unknown.
void RelativeShares(std::vector<std::int32_t>& shares, Level& level) {
  std::vector<std::int32_t> known_shares;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (level.known[i]) known_shares.push_back(shares[i]);
  }
  std::int32_t open_share = 1;
  if (!known_shares.empty()) {
    const auto middle = known_shares.begin() + static_cast<std::ptrdiff_t>(known_shares.size() / 2);
    std::nth_element(known_shares.begin(), middle, known_shares.end());
    open_share = std::max(*middle, 1);
  }
  for (std::size_t i = 0; i < shares.size(); ++i) {
    shares[i] = std::min(256, shares[i] * 256 / open_share);
    if (shares[i] < kOpenScreenShare) level.known[i] = 0;
  }
}

// Sets kNearScreen to 256 in the cells within three cells of a clean one;
// how many cells are clean.
std::int64_t MarkNearScreen(Level& clean, CellGrid& cells) {
  std::int64_t clean_cells = 0;
  for (std::int32_t r = 0; r < cells.rows(); ++r) {
    for (std::int32_t c = 0; c < cells.columns(); ++c) {
      if (!clean.Known(c, r)) continue;
      ++clean_cells;
      for (std::int32_t nr = std::max(r - 3, 0); nr <= std::min(r + 3, cells.rows() - 1); ++nr) {
        for (std::int32_t nc = std::max(c - 3, 0); nc <= std::min(c + 3, cells.columns() - 1); ++nc)
          cells.At(ScreenBackground::kNearScreen, nc, nr) = 256;
      }
    }
  }
  return clean_cells;
}

}  // namespace

std::int32_t ScreenCellSize(std::int32_t width, std::int32_t height) {
  return static_cast<std::int64_t>(width) * height >= (std::int64_t{1} << 20) ? 32 : 16;
}

std::optional<ScreenBackground> EstimateScreenBackground(const Image& bgr, const Image* alpha,
                                                         const ScreenColour& key, bool lit_only) {
  try {
    const std::int32_t cell = ScreenCellSize(bgr.width, bgr.height);
    std::optional<CellGrid> grid = CellGrid::Make(bgr.width, bgr.height, cell, ScreenBackground::kPlanes);
    if (!grid) return std::nullopt;
    ScreenBackground background{std::move(*grid), 0, {}};
    background.raw_histogram.assign(ScreenBackground::kRawHighest - ScreenBackground::kRawLowest + 1, 0);

    const CellValues key_values = {16 * key.bgr[0], 16 * key.bgr[1], 16 * key.bgr[2], 16 * key.excess};
    Level start = NewLevel(background.cells.columns(), background.cells.rows());
    std::fill(start.values.begin(), start.values.end(), key_values);

    // First pass: the key colour in any light from 60 % to 140 %, or with
    // `lit_only` from 90 %. A shadow on the screen darkens it in
    // proportion, just as a fall-off of its light does; taken as screen,
    // the shadow is keyed against itself and lost (on the keying
    // benchmark's products, a floor's shadow down to 60 % of the light was
    // taken in whole, and only its darkest core was left). To keep it, only
    // the lit screen is measured, and the cells in shadow are filled from
    // it.
    const Acceptance loose{1000, 8, lit_only ? 9 : 6, 14};
    Level first = Pass(bgr, alpha, key.dominant, start, cell, {cell / 4, 2}, loose, nullptr, nullptr);
    FillUnknown(first, key_values);
    // Second pass: within noise of the neighbourhood's own screen, up to a
    // raw opacity of 0.1, or with `lit_only` 0.06: a faint shadow no
    // further, yet the noise of a plain screen (up to some 0.05 a
    // deviation) is measured whole.
    const Acceptance strict{lit_only ? 60 : 100, 4, 0, 1000};
    // One sample in 4 x 4 on the benchmark's pictures; on large ones (cells
    // of 32) one in 6 x 6 still gives about 28 a cell, at half the cost.
    const std::int32_t step = cell >= 32 ? 6 : cell / 8;
    std::vector<std::int32_t> shares;
    Level second = Pass(bgr, alpha, key.dominant, first, cell, {step, cell >= 32 ? 4 : 6}, strict,
                        &background.raw_histogram, &shares);
    RelativeShares(shares, second);

    CellGrid& cells = background.cells;
    background.clean_cells = MarkNearScreen(second, cells);
    // Without clean screen in the second pass, the first pass's estimate
    // (or the key itself) is all there is.
    if (background.clean_cells == 0) {
      second = std::move(first);
    } else {
      FillUnknown(second, key_values);
    }
    for (std::int32_t r = 0; r < cells.rows(); ++r) {
      for (std::int32_t c = 0; c < cells.columns(); ++c) {
        for (int v = 0; v < kValues; ++v) cells.At(v, c, r) = second.At(c, r)[v];
        cells.At(ScreenBackground::kClean, c, r) = shares[static_cast<std::size_t>(r) * cells.columns() + c];
      }
    }
    return background;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quorlin
