#include "core/listing/main_picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/image/image_test_support.h"
#include "tests/core/listing/listing_test_support.h"

namespace quorlin {
namespace {

using testing::CutOut;

// A photo of 800 x 600 with the product at `product`, and the residue a
// keyer leaves around one.
CompositeResult Photo(const PicturePart& product) {
  return CutOut(800, 600, [&](int x, int y) { return testing::ProductWithResidue(product, 800, 600, x, y); });
}

// Where the product shows on a canvas: the pixels at least half its own
// (blue 40 over white 255: below 148).
PicturePart ProductOnCanvas(const Image& canvas) {
  int left = canvas.width, top = canvas.height, right = 0, bottom = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      if (canvas.Row(y)[3 * x] >= 148) continue;
      left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  return PicturePart{left, top, right - left, bottom - top};
}

// The product's bounds fill the asked share of the limiting side, centred
// across, and centred or standing on the floor line down, within a pixel;
// the residue around it in the photo moves nothing and is gone.
TEST(LayOutMainPicture, FillsAndCentresTheProductsBoundsWithinAPixel) {
  const PicturePart wide{200, 150, 400, 250};
  const PicturePart tall{300, 60, 150, 450};
  const PicturePart small{350, 260, 100, 75};
  const struct {
    const char* what;
    PicturePart product;
    std::int32_t width, height;
    int fill;
    ProductAlign align;
    std::optional<double> margin;
    // The product's box on the canvas: left, top, width, height.
    double left, top, box_width, box_height;
  } cases[] = {
      // 85 % of 300 across; 250 * 255 / 400 down, centred.
      {"wide, square canvas", wide, 300, 300, 85, ProductAlign::kCentre, {}, 22.5, 70.3125, 255, 159.375},
      // 80 % of 400 down; 150 * 320 / 450 across.
      {"tall, portrait canvas", tall, 300, 400, 80, ProductAlign::kCentre, {}, 96.6667, 40, 106.6667, 320},
      // On the floor: 7.5 % of 300 (half of what 85 % leaves) under it.
      {"wide, standing", wide, 300, 300, 85, ProductAlign::kBottom, {}, 22.5, 300 - 22.5 - 159.375, 255, 159.375},
      {"wide, standing 2 % up", wide, 300, 300, 85, ProductAlign::kBottom, 2.0, 22.5, 300 - 6 - 159.375, 255, 159.375},
      // Enlarged 2.55 times.
      {"small, enlarged", small, 300, 300, 85, ProductAlign::kCentre, {}, 22.5, 54.375, 255, 191.25},
  };
  for (const auto& c : cases) {
    CompositeResult keyed = Photo(c.product);
    MainPictureSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.fill_percent = c.fill;
    settings.align = c.align;
    settings.floor_margin_percent = c.margin;
    const Outcome<LaidOutMainPicture> laid = LayOutMainPicture(keyed, nullptr, settings);
    ASSERT_TRUE(laid) << c.what;
    EXPECT_EQ(laid->shape.bounds, c.product) << c.what;
    EXPECT_EQ(laid->placement.enlarged(), c.product == small) << c.what;
    ASSERT_EQ(laid->canvas.width, c.width);
    ASSERT_EQ(laid->canvas.height, c.height);
    const PicturePart shown = ProductOnCanvas(laid->canvas);
    EXPECT_NEAR(shown.left, c.left, 1) << c.what;
    EXPECT_NEAR(shown.top, c.top, 1) << c.what;
    EXPECT_NEAR(shown.right(), c.left + c.box_width, 1) << c.what;
    EXPECT_NEAR(shown.bottom(), c.top + c.box_height, 1) << c.what;
    // Nothing else is left on the white: only the product's soft edge, a
    // few of the photo's pixels wide, stands off it.
    const PicturePart off_white = testing::OffWhiteBounds(laid->canvas);
    const double edge = kEdgeReach * laid->placement.scale + 2;
    EXPECT_GE(off_white.left, c.left - edge) << c.what;
    EXPECT_GE(off_white.top, c.top - edge) << c.what;
    EXPECT_LE(off_white.right(), c.left + c.box_width + edge) << c.what;
    EXPECT_LE(off_white.bottom(), c.top + c.box_height + edge) << c.what;
  }
}

// The product's shadow lies under it where it stood in the photo, scaled
// with it and as dark as its opacity times the strength, once; the
// product's bounds, and so its size, leave the shadow out.
TEST(LayOutMainPicture, LaysTheShadowUnderTheProductAtItsScale) {
  const PicturePart product{200, 150, 400, 250};
  const auto with_shadow = [&](bool keep, int strength) {
    CompositeResult keyed = Photo(product);
    keyed.shadow = *NewImage(800, 600, 1);
    // A band 40 px deep under the product, at half opacity, in the shadow
    // plane and, as the keyer lays it, in the cut-out too.
    for (int y = 400; y < 440; ++y) {
      std::fill_n(keyed.shadow->Row(y) + 220, 360, std::uint8_t{128});
      for (int x = 220; x < 580; ++x) {
        std::uint8_t* pixel = keyed.picture.Row(y) + 4 * x;
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = 128;
      }
    }
    // A patch the keyer read as shadow away from the product: no shadow of
    // the product's, and left off the white.
    for (int y = 40; y < 60; ++y) std::fill_n(keyed.shadow->Row(y) + 40, 20, std::uint8_t{200});
    MainPictureSettings settings;
    settings.width = settings.height = 300;
    settings.keep_shadow = keep;
    settings.shadow_strength_percent = strength;
    return *LayOutMainPicture(keyed, nullptr, settings);
  };
  const LaidOutMainPicture full = with_shadow(true, 100);
  const ProductPlacement& place = full.placement;
  EXPECT_EQ(full.shape.bounds, product);
  EXPECT_NEAR(place.width, 255, 1e-9);
  EXPECT_TRUE(full.shadow_laid);
  // The band's middle, and just past its ends, on the canvas.
  const auto at = [&](const LaidOutMainPicture& laid, double photo_x, double photo_y) {
    const auto x = static_cast<int>(photo_x * place.scale + place.offset_x);
    const auto y = static_cast<int>(photo_y * place.scale + place.offset_y);
    return testing::PixelOf(laid.canvas, x, y);
  };
  EXPECT_EQ(at(full, 400, 420), (testing::Bgr{127, 127, 127}));
  EXPECT_EQ(at(full, 400, 446), (testing::Bgr{255, 255, 255}));
  EXPECT_EQ(at(full, 210, 420), (testing::Bgr{255, 255, 255}));
  EXPECT_EQ(at(full, 400, 380).b, 40) << "the product covers the shadow";
  EXPECT_EQ(testing::OffWhiteBounds(full.canvas).top, static_cast<int>(150 * place.scale + place.offset_y))
      << "nothing laid above the product: the loose patch is gone";
  const LaidOutMainPicture half = with_shadow(true, 50);
  EXPECT_EQ(at(half, 400, 420), (testing::Bgr{191, 191, 191}));
  EXPECT_EQ(half.placement.scale, place.scale);
  const LaidOutMainPicture removed = with_shadow(false, 100);
  EXPECT_FALSE(removed.shadow_laid);
  EXPECT_EQ(at(removed, 400, 420), (testing::Bgr{255, 255, 255}));
}

// A colour is laid exactly where the product is not; a scene's canvas is
// taken as it is.
TEST(LayOutMainPicture, LaysTheProductOverAColourOrAScene) {
  MainPictureSettings settings;
  settings.width = 200;
  settings.height = 100;
  settings.background = {30, 60, 90};
  CompositeResult keyed = Photo({200, 150, 400, 250});
  const Outcome<LaidOutMainPicture> coloured = LayOutMainPicture(keyed, nullptr, settings);
  EXPECT_EQ(testing::PixelOf(coloured->canvas, 0, 0), (testing::Bgr{30, 60, 90}));
  EXPECT_EQ(testing::PixelOf(coloured->canvas, 199, 99), (testing::Bgr{30, 60, 90}));
  EXPECT_EQ(testing::PixelOf(coloured->canvas, 100, 50), (testing::Bgr{40, 90, 160}));

  const Image scene = testing::SceneImage(200, 100);
  CompositeResult again = Photo({200, 150, 400, 250});
  const Outcome<LaidOutMainPicture> over_scene = LayOutMainPicture(again, &scene, settings);
  for (const auto& [x, y] : {std::pair{0, 0}, {199, 0}, {5, 95}, {199, 99}})
    EXPECT_EQ(testing::PixelOf(over_scene->canvas, x, y), testing::PixelOf(scene, x, y)) << x << ", " << y;
  CompositeResult wrong_size = Photo({200, 150, 400, 250});
  const Image small_scene = testing::SceneImage(20, 10);
  EXPECT_EQ(LayOutMainPicture(wrong_size, &small_scene, settings).failure().kind, FailureKind::kSceneNotLaidOut);
}

}  // namespace
}  // namespace quorlin
