#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorlin {

// Values that change slowly across a picture, kept on a coarse grid of
// square cells and read back at every pixel by bilinear interpolation
// between the cells' centres (extrapolated beyond the outermost ones). Each
// cell holds `planes` 32-bit values; interpolation is fixed point (weights
// in 1/256), so every system reads the same values.
class CellGrid {
 public:
  // A grid of cells of `cell` pixels over a width x height picture, every
  // value 0. None when a size is below 1 or the memory cannot be had.
  static std::optional<CellGrid> Make(std::int32_t width, std::int32_t height, std::int32_t cell, int planes);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t cell() const { return cell_; }
  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }
  int planes() const { return planes_; }

  std::int32_t& At(int plane, std::int32_t column, std::int32_t row) { return values_[Index(plane, column, row)]; }
  std::int32_t At(int plane, std::int32_t column, std::int32_t row) const { return values_[Index(plane, column, row)]; }
  // The values of one plane along one grid row.
  const std::int32_t* Row(int plane, std::int32_t row) const { return values_.data() + Index(plane, 0, row); }

 private:
  CellGrid() = default;
  std::size_t Index(int plane, std::int32_t column, std::int32_t row) const {
    return (static_cast<std::size_t>(plane) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row)) *
               static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }

  std::int32_t width_ = 0, height_ = 0, cell_ = 1, columns_ = 0, rows_ = 0;
  int planes_ = 0;
  std::vector<std::int32_t> values_;
};

// Reads a grid back one picture row after another, top to bottom: each
// grid row is interpolated across the picture's width once, and each
// picture row between two of them. The values of a row are either
// interleaved, planes() a pixel, so that a grid of three planes lines up
// with the blue-green-red bytes of a picture row, or laid out plane after
// plane, so that a loop over the pixels reads each plane's values in order.
class CellGridRows {
 public:
  enum class Layout { kInterleaved, kPlanes };

  // Allocates rows of the grid's picture width, and keeps the values of
  // the `kept` (at least 1) latest groups of four rows advanced to: may
  // throw std::bad_alloc.
  explicit CellGridRows(const CellGrid& grid, Layout layout = Layout::kInterleaved, std::int32_t kept = 1);

  // Interpolates every plane for picture row y; call for y = 0, 1, 2...
  void Advance(std::int32_t y);

  // The values along the current row, interleaved: plane p of pixel x at
  // x * planes + p.
  const std::int32_t* Values() const { return kept_[current_].data(); }
  // Laid out plane after plane: the values of plane p along the row.
  const std::int32_t* Plane(int p) const { return kept_[current_].data() + static_cast<std::size_t>(p) * width_; }
  // The values along row y, which must lie in one of the kept groups of
  // four rows (y & ~3 to y | 3): a reader a few rows behind the one that
  // advances need not interpolate them again.
  const std::int32_t* Values(std::int32_t y) const {
    assert(kept_group_[Group(y)] == y >> 2);
    return kept_[Group(y)].data();
  }

 private:
  // Interpolates grid row `row` across the width into `out`.
  void Spread(std::int32_t row, std::int32_t* out) const;

  const CellGrid& grid_;
  std::size_t width_;
  Layout layout_;
  // Per pixel: the grid column left of it and the weight of the one right
  // of it.
  std::vector<std::int32_t> column_;
  std::vector<std::int32_t> weight_;
  // Interleaved: each pixel's weight repeated for each of its planes.
  std::vector<std::int32_t> interleaved_weight_;
  // Where each stretch of pixels with the same grid column ends.
  std::vector<std::size_t> stretch_ends_;
  std::size_t Group(std::int32_t y) const { return static_cast<std::size_t>(y >> 2) % kept_.size(); }

  std::vector<std::int32_t> upper_, lower_;
  // The values of the latest groups of four rows, by group (y / 4) modulo
  // their count, and which group each holds.
  std::vector<std::vector<std::int32_t>> kept_;
  std::vector<std::int32_t> kept_group_;
  std::size_t current_ = 0;
  std::int32_t upper_row_ = -1;
};

// The cell index at or before a pixel coordinate and the weight (in 1/256)
// of the next cell, for cells of `cell` pixels with centres at
// cell * i + (cell - 1) / 2. Before the first centre and after the last the
// weight goes below 0 or above 256 (by half a cell at most): the outer two
// cells are extrapolated. With one cell the weight is 0.
void CellPosition(std::int32_t pixel, std::int32_t cell, std::int32_t cells, std::int32_t* index, std::int32_t* weight);

}  // namespace quorlin
