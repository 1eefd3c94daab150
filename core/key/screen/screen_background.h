#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/image/image.h"
#include "core/key/screen/cell_grid.h"
#include "core/key/screen/screen_colour.h"

namespace quorlin {

// The clean screen behind a subject, estimated at reduced resolution. A
// real screen is not one colour: its light falls off, folds and shadows
// move it by 10 levels or more, which a key against one colour mistakes for
// partial opacity. So the screen is measured per cell of a coarse grid from
// the pixels there that are clearly clean screen, and the cells the subject
// covers are filled smoothly from the clean screen around them.
//
// Cells are 32 pixels on pictures of a megapixel and more, 16 below. Two
// passes over a sparse sample of pixels (one in 8 x 8, then one in 6 x 6,
// in cells of 32; one in 4 x 4, then 2 x 2, in cells of 16): the first
// takes pixels of the key's colour in its own light or brighter (a shadow
// is no screen to key against), the second, against the
// first estimate, only pixels within noise of their own neighbourhood's
// screen, which keeps semi-transparent hair and smoke out of the estimate.
// Both judge a pixel by the proportions of its channels, which the light
// keeps and a mix with another colour does not.
struct ScreenBackground {
  // Planes of `cells`; colours and excess are in 1/16 level.
  enum Plane { kBlue = 0, kGreen = 1, kRed = 2, kExcess = 3, kNearScreen = 4, kClean = 5, kPlanes = 6 };
  // kNearScreen is 256 in cells within three cells of clean screen and 0
  // elsewhere: the band along the subject's outline where the screen's
  // light falls on it (spill reaches some 30 pixels into a subject, and
  // smoke or a mass of hair can hide the clean screen for a few cells).
  // kClean is the share of a cell's samples that the second pass took as
  // clean screen, relative to open screen's share, 0..256 (0
  // where the cell had no visible sample): near 256 on open screen, low
  // where the subject, its hair or its smoke cover it.
  CellGrid cells;

  // How many cells held clean screen (before filling).
  std::int64_t clean_cells = 0;

  // The raw opacity of the second pass's samples against their cell's
  // screen: 1 minus the sample's excess over the screen's, in thousandths,
  // from kRawLowest to kRawHighest (beyond counted at the ends). Screen
  // pixels scatter around 0 by the noise, opaque ones lie at 1000 and above.
  static constexpr int kRawLowest = -1000;
  static constexpr int kRawHighest = 2000;
  std::vector<std::uint32_t> raw_histogram;
};

// None when the memory cannot be had. With `lit_only`, only the lit screen
// is measured: the key's colour in its own light or brighter, and faint
// darkening refused, so that a shadow on the screen is not taken for the
// screen's own light (a shadow to keep); without it, the screen in any
// light from 60 % on, and with it most of a shadow, is the screen.
std::optional<ScreenBackground> EstimateScreenBackground(const Image& bgr, const Image* alpha,
                                                         const ScreenColour& key, bool lit_only = false);

// The cell size used for a picture of width x height.
std::int32_t ScreenCellSize(std::int32_t width, std::int32_t height);

}  // namespace quorlin
