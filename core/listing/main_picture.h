#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/failure/failure.h"
#include "core/image/image.h"
#include "core/image/picture_part.h"
#include "core/key/key_result.h"
#include "core/listing/subject_bounds.h"

namespace quorlin {

// The main picture of a product listing: a canvas of a marketplace's size
// with the keyed product laid on it, scaled so that its own bounds fill a
// share of the canvas, centred across and centred or standing on a floor
// line down the canvas, over white, a colour or a scene.

// Canvas sides a main picture may have. Marketplaces ask for 500 to 2200
// pixels; past 10,000 (Amazon's largest) a canvas is a mistake, and its
// memory would be too.
inline constexpr std::int32_t kMinCanvasSide = 100;
inline constexpr std::int32_t kMaxCanvasSide = 10000;

enum class ProductAlign {
  kCentre,  // centred down the canvas as across it
  kBottom,  // standing on a floor line, for products photographed standing
};

struct MainPictureSettings {
  std::int32_t width = 1600;
  std::int32_t height = 1600;
  // How much of the canvas the product's bounds fill on the side that
  // limits them, in percent: 1 to 100.
  int fill_percent = 85;
  ProductAlign align = ProductAlign::kCentre;
  // With kBottom: the gap under the floor line, in percent of the canvas's
  // height, at most 100 - fill_percent. None: half of what the fill leaves,
  // so that a product limited by its height stands where centring would
  // put it.
  std::optional<double> floor_margin_percent;
  // The background's blue, green, red where no scene is given.
  std::array<std::uint8_t, 3> background{255, 255, 255};
  // Whether the product's own shadow (CompositeResult::shadow), when the
  // keyer gives one, is laid under it, and how strongly in percent.
  bool keep_shadow = true;
  int shadow_strength_percent = 100;

  bool white() const { return background == std::array<std::uint8_t, 3>{255, 255, 255}; }
};

// The gap under the floor line in pixels that `settings` asks for.
double FloorMarginPixels(const MainPictureSettings& settings);

// Where the product lands: canvas point = photo point * scale + offset.
struct ProductPlacement {
  double scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  // The product's bounds on the canvas.
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  bool enlarged() const { return scale > 1; }
};

// The placement of a product whose bounds in the photo are `bounds` (not
// empty) on the canvas `settings` asks for.
ProductPlacement PlaceProduct(const PicturePart& bounds, const MainPictureSettings& settings);

// A main picture before it is encoded.
struct LaidOutMainPicture {
  // Blue, green, red, width x height of the settings.
  Image canvas;
  SubjectShape shape;  // in the photo
  ProductPlacement placement;
  bool shadow_laid = false;
};

// Lays the cut-out `keyed` (blue, green, red, alpha, not premultiplied, as
// the keyers cut out) on a new canvas: finds the product's shape, clears the
// residue around it (ClearResidue), scales it by area mean (bilinear where
// it must grow) and lays it, its shadow under it, over `scene_canvas` (blue,
// green, red, the canvas's size) or, when that is null, over the settings'
// background colour. The cut-out is used up: its residue is cleared and its
// product premultiplied in place. Fails as kNoSubject, kSceneNotLaidOut (a
// scene canvas of another size), kTooLarge (a canvas or fill outside their
// ranges, or a photo too large for pixman's coordinates) or kOutOfMemory.
Outcome<LaidOutMainPicture> LayOutMainPicture(CompositeResult& keyed, const Image* scene_canvas,
                                              const MainPictureSettings& settings);

}  // namespace quorlin
