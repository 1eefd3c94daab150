// The cell grid read back row by row, against a plain bilinear reading of
// each value from the cells' centres.

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/key/screen/cell_grid.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

// Value `plane` at pixel (x, y), y taken at the first row of its group of
// four: between the two cells either side along the grid's upper and lower
// rows, then between those two rows.
std::int32_t Reference(const CellGrid& grid, int plane, std::int32_t x, std::int32_t y) {
  std::int32_t column = 0, across = 0, row = 0, down = 0;
  CellPosition(x, grid.cell(), grid.columns(), &column, &across);
  CellPosition(y & ~3, grid.cell(), grid.rows(), &row, &down);
  const std::int32_t next_column = column + 1 < grid.columns() ? column + 1 : column;
  const std::int32_t next_row = row + 1 < grid.rows() ? row + 1 : row;
  const auto along = [&](std::int32_t r) {
    const std::int32_t left = grid.At(plane, column, r);
    return left + (((grid.At(plane, next_column, r) - left) * across) >> 8);
  };
  const std::int32_t upper = along(row), lower = along(next_row);
  return upper + (((lower - upper) * down) >> 8);
}

// Widths and planes that give one column, stretches shorter than the
// pattern the rows are weighed in, a last stretch of odd length, and planes
// that do not divide it; values of either sign.
TEST(CellGridRows, EveryValueIsTheBilinearReadingOfTheCellsAround) {
  testing::Noise noise(17);
  using Layout = CellGridRows::Layout;
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, int>> cases = {
      // width, height, cell, planes
      {1, 9, 4, 3},     {7, 5, 16, 3},  {37, 23, 4, 3},  {101, 40, 8, 4},
      {250, 70, 32, 3}, {63, 19, 5, 1}, {90, 33, 16, 5}, {45, 12, 3, 2},
  };
  for (const auto& [width, height, cell, planes] : cases) {
    std::optional<CellGrid> grid = CellGrid::Make(width, height, cell, planes);
    ASSERT_TRUE(grid);
    for (int p = 0; p < planes; ++p)
      for (std::int32_t r = 0; r < grid->rows(); ++r)
        for (std::int32_t c = 0; c < grid->columns(); ++c)
          grid->At(p, c, r) = static_cast<std::int32_t>(noise.Next() % 200001) - 100000;
    for (const Layout layout : {Layout::kInterleaved, Layout::kPlanes}) {
      CellGridRows rows(*grid, layout);
      for (std::int32_t y = 0; y < height; ++y) {
        rows.Advance(y);
        for (int p = 0; p < planes; ++p) {
          for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t ux = static_cast<std::size_t>(x), up = static_cast<std::size_t>(p);
            const std::int32_t read = layout == Layout::kPlanes ? rows.Plane(p)[ux]
                                                                : rows.Values()[ux * static_cast<std::size_t>(planes) + up];
            ASSERT_EQ(read, Reference(*grid, p, x, y))
                << width << " x " << height << ", cell " << cell << ", planes " << planes << ", layout "
                << static_cast<int>(layout) << ", at " << x << ", " << y << ", plane " << p;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorlin
