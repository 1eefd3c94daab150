#include "core/key/screen/cell_grid.h"

#include <algorithm>
#include <new>

#include "core/image/vector_clones.h"

namespace quorlin {
namespace {

QUORLIN_VECTOR_CLONES
void Between(const std::int32_t* __restrict upper, const std::int32_t* __restrict lower, std::int32_t weight,
             std::int32_t* __restrict out, std::size_t values) {
  for (std::size_t i = 0; i < values; ++i) out[i] = upper[i] + (((lower[i] - upper[i]) * weight) >> 8);
}

// How many values a stretch's pattern of left values and changes repeats
// after: a whole number of pixels for one to four planes, and three AVX2
// vectors of 32-bit values.
constexpr std::size_t kPattern = 24;

// `values` values of a stretch, value i weighed by weights[i] between
// left[i % kPattern] and left + change: fixed-size steps over the pattern,
// which vectorise where a loop over pixels and planes would store to every
// third or fourth value.
QUORLIN_VECTOR_CLONES
void WeighStretch(const std::int32_t* __restrict weights, const std::int32_t* __restrict left,
                  const std::int32_t* __restrict change, std::int32_t* __restrict out, std::size_t values) {
  std::size_t i = 0;
  for (; i + kPattern <= values; i += kPattern) {
    for (std::size_t t = 0; t < kPattern; ++t) out[i + t] = left[t] + ((change[t] * weights[i + t]) >> 8);
  }
  for (std::size_t t = 0; i + t < values; ++t) out[i + t] = left[t] + ((change[t] * weights[i + t]) >> 8);
}

}  // namespace

std::optional<CellGrid> CellGrid::Make(std::int32_t width, std::int32_t height, std::int32_t cell, int planes) {
  if (width < 1 || height < 1 || cell < 1 || planes < 1) return std::nullopt;
  CellGrid grid;
  grid.width_ = width;
  grid.height_ = height;
  grid.cell_ = cell;
  grid.columns_ = static_cast<std::int32_t>((static_cast<std::int64_t>(width) + cell - 1) / cell);
  grid.rows_ = static_cast<std::int32_t>((static_cast<std::int64_t>(height) + cell - 1) / cell);
  grid.planes_ = planes;
  // At most 2^31 / 1 cells a side, and a cell count far below the
  // picture's pixel count: the product cannot overflow a size_t.
  try {
    grid.values_.assign(static_cast<std::size_t>(planes) * static_cast<std::size_t>(grid.columns_) *
                            static_cast<std::size_t>(grid.rows_),
                        0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return grid;
}

void CellPosition(std::int32_t pixel, std::int32_t cell, std::int32_t cells, std::int32_t* index,
                  std::int32_t* weight) {
  if (cells < 2) {
    *index = 0;
    *weight = 0;
    return;
  }
  // The distance from the first centre in 1/256 of a cell, with the centre
  // at (cell - 1) / 2 counted in half pixels to stay exact. Beyond the
  // outer centres (half a cell at most) the nearest two cells are
  // extrapolated, so a gradient of light goes on to the picture's edge.
  const std::int64_t position = (2 * static_cast<std::int64_t>(pixel) + 1 - cell) * 128 / cell;
  const std::int64_t i = std::clamp<std::int64_t>(position >= 0 ? position >> 8 : 0, 0, cells - 2);
  *index = static_cast<std::int32_t>(i);
  *weight = static_cast<std::int32_t>(position - 256 * i);
}

CellGridRows::CellGridRows(const CellGrid& grid, Layout layout, std::int32_t kept)
    : grid_(grid), width_(static_cast<std::size_t>(grid.width())), layout_(layout) {
  const std::size_t values = width_ * static_cast<std::size_t>(grid.planes());
  column_.resize(width_);
  weight_.resize(width_);
  upper_.resize(values);
  lower_.resize(values);
  // A few values of slack behind each row: the row keyer reads a pixel's
  // later values from its first byte on.
  kept_.resize(static_cast<std::size_t>(std::max(kept, 1)));
  for (std::vector<std::int32_t>& row : kept_) row.resize(values + 8);
  kept_group_.assign(kept_.size(), -1);
  for (std::size_t x = 0; x < width_; ++x) {
    CellPosition(static_cast<std::int32_t>(x), grid.cell(), grid.columns(), &column_[x], &weight_[x]);
  }
  for (std::size_t end = 1; end <= width_; ++end) {
    if (end == width_ || column_[end] != column_[end - 1]) stretch_ends_.push_back(end);
  }
  // Interleaved, each pixel's weight once a plane, so that a stretch's
  // values are weighed in one run.
  const std::size_t planes = static_cast<std::size_t>(grid.planes());
  if (layout_ == Layout::kInterleaved && planes > 1) {
    interleaved_weight_.resize(values);
    for (std::size_t x = 0; x < width_; ++x)
      for (std::size_t p = 0; p < planes; ++p) interleaved_weight_[x * planes + p] = weight_[x];
  }
}

void CellGridRows::Spread(std::int32_t row, std::int32_t* out) const {
  const std::int32_t last = grid_.columns() - 1;
  const std::size_t planes = static_cast<std::size_t>(grid_.planes());
  // The pixels between two cells' centres (and beyond the outer ones)
  // share their two values: a stretch at a time, each pixel only weighed.
  // Interleaved planes that do not divide the pattern are weighed pixel by
  // pixel.
  const bool patterned = layout_ == Layout::kPlanes || planes == 1 || kPattern % planes == 0;
  std::int32_t left[kPattern], change[kPattern];
  std::size_t begin = 0;
  for (const std::size_t end : stretch_ends_) {
    const std::int32_t i = column_[begin];
    const std::int32_t next = i < last ? i + 1 : i;  // i < last unless one column
    for (std::size_t p = 0; p < planes; ++p) {
      const std::int32_t* values = grid_.Row(static_cast<int>(p), row);
      const std::int32_t plane_left = values[i], plane_change = values[next] - plane_left;
      if (layout_ == Layout::kPlanes) {
        std::fill_n(left, kPattern, plane_left);
        std::fill_n(change, kPattern, plane_change);
        WeighStretch(weight_.data() + begin, left, change, out + p * width_ + begin, end - begin);
      } else if (patterned) {
        for (std::size_t t = p; t < kPattern; t += planes) left[t] = plane_left, change[t] = plane_change;
      } else {
        for (std::size_t x = begin; x < end; ++x)
          out[x * planes + p] = plane_left + ((plane_change * weight_[x]) >> 8);
      }
    }
    if (layout_ == Layout::kInterleaved && patterned) {
      const std::int32_t* weights = planes == 1 ? weight_.data() : interleaved_weight_.data();
      WeighStretch(weights + begin * planes, left, change, out + begin * planes, (end - begin) * planes);
    }
    begin = end;
  }
}

void CellGridRows::Advance(std::int32_t y) {
  // The values change slowly down the picture: they are interpolated anew
  // every fourth row only, which costs the keyer's rows a quarter of the
  // work and moves no value by more than an eighth of one cell's change.
  const std::size_t slot = Group(y);
  current_ = slot;
  if (kept_group_[slot] == y >> 2) return;
  kept_group_[slot] = y >> 2;
  std::int32_t row = 0, weight = 0;
  CellPosition(y & ~3, grid_.cell(), grid_.rows(), &row, &weight);
  if (row != upper_row_) {
    // Going down one grid row, the lower row becomes the upper one.
    if (row == upper_row_ + 1 && upper_row_ >= 0) {
      upper_.swap(lower_);
    } else {
      Spread(row, upper_.data());
    }
    upper_row_ = row;
    Spread(row + 1 < grid_.rows() ? row + 1 : row, lower_.data());  // the same row when there is one
  }
  // The kept rows keep their slack at 0.
  Between(upper_.data(), lower_.data(), weight, kept_[slot].data(), upper_.size());
}

}  // namespace quorlin
