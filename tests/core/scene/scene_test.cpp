// The scene on the subject's canvas: placement by fit mode, pixman's
// scaling and the exact copies.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/scene/scene.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;
using testing::PixelOf;

TEST(PlaceScene, EachModeCentresOrRepeatsAsItSays) {
  struct Case { FitMode mode; int cw, ch, sw, sh; double scale_x, scale_y, offset_x, offset_y; int left, top, width, height; };
  for (const Case& c : {
           // A 200 x 100 scene on a 100 x 100 canvas.
           Case{FitMode::kCover, 100, 100, 200, 100, 1, 1, -50, 0, 0, 0, 100, 100},
           Case{FitMode::kContain, 100, 100, 200, 100, 0.5, 0.5, 0, 25, 0, 25, 100, 50},
           Case{FitMode::kStretch, 100, 100, 200, 100, 0.5, 1, 0, 0, 0, 0, 100, 100},
           Case{FitMode::kTile, 100, 100, 200, 100, 1, 1, 0, 0, 0, 0, 100, 100},
           // Growing: a 10 x 20 scene on 30 x 30.
           Case{FitMode::kCover, 30, 30, 10, 20, 3, 3, 0, -15, 0, 0, 30, 30},
           Case{FitMode::kContain, 30, 30, 10, 20, 1.5, 1.5, 7, 0, 7, 0, 15, 30},  // 15 wide, (30 - 15) / 2 = 7
       }) {
    const ScenePlacement p = PlaceScene(c.cw, c.ch, c.sw, c.sh, c.mode);
    EXPECT_DOUBLE_EQ(p.scale_x, c.scale_x);
    EXPECT_DOUBLE_EQ(p.scale_y, c.scale_y);
    EXPECT_DOUBLE_EQ(p.offset_x, c.offset_x);
    EXPECT_DOUBLE_EQ(p.offset_y, c.offset_y);
    EXPECT_EQ((std::vector<int>{p.left, p.top, p.width, p.height}),
              (std::vector<int>{c.left, c.top, c.width, c.height}));
    EXPECT_EQ(p.repeat, c.mode == FitMode::kTile);
  }
  EXPECT_EQ(FitModeFromName("contain"), FitMode::kContain);
  EXPECT_EQ(FitModeFromName("Cover"), std::nullopt);
}

// A scene whose left half is red and right half blue, 8 x 4.
std::unique_ptr<Scene> HalvesScene() {
  return Scene::FromPicture(testing::OpaquePicture(8, 4, [](int x, int) { return x < 4 ? Bgr{0, 0, 255} : Bgr{255, 0, 0}; }));
}

TEST(LayOutScene, ScalesThroughPixman) {
  const auto scene = HalvesScene();
  // Cover on 4 x 4: scaled to 8 x 4 (no change), the middle four columns.
  auto cover = scene->Canvas(4, 4, FitMode::kCover);
  EXPECT_EQ(PixelOf(*cover, 0, 0), (Bgr{0, 0, 255}));
  EXPECT_EQ(PixelOf(*cover, 3, 3), (Bgr{255, 0, 0}));
  // Contain on 8 x 8: the scene at rows 2..5, white above and below.
  auto contain = scene->Canvas(8, 8, FitMode::kContain);
  EXPECT_EQ(PixelOf(*contain, 0, 1), (Bgr{255, 255, 255}));
  EXPECT_EQ(PixelOf(*contain, 0, 2), (Bgr{0, 0, 255}));
  EXPECT_EQ(PixelOf(*contain, 7, 5), (Bgr{255, 0, 0}));
  EXPECT_EQ(PixelOf(*contain, 7, 6), (Bgr{255, 255, 255}));
  // Stretch to 2 x 1: each canvas pixel is the mean of a solid half.
  auto shrunk = scene->Canvas(2, 1, FitMode::kStretch);
  EXPECT_EQ(PixelOf(*shrunk, 0, 0), (Bgr{0, 0, 255}));
  EXPECT_EQ(PixelOf(*shrunk, 1, 0), (Bgr{255, 0, 0}));
  // Stretch to 1 x 1: the box filter averages both halves.
  auto one = scene->Canvas(1, 1, FitMode::kStretch);
  const Bgr mean = PixelOf(*one, 0, 0);
  EXPECT_NEAR(mean.b, 128, 1);
  EXPECT_NEAR(mean.r, 128, 1);
}

// A batch's jobs may ask a pending scene for a canvas before its decode is
// done: they wait for it, and get the settled scene's canvas, or none when
// the decode failed.
TEST(PendingScene, CanvasWaitsUntilTheSceneSettles) {
  const auto pending = Scene::Pending();
  std::shared_ptr<const Image> canvas;
  std::thread job([&] { canvas = pending->Canvas(8, 4, FitMode::kCover); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(canvas, nullptr);
  pending->Settle(HalvesScene());
  job.join();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(PixelOf(*canvas, 7, 3), (Bgr{255, 0, 0}));
  EXPECT_EQ(pending->width(), 8);

  const auto failed = Scene::Pending();
  std::thread waiting([&] { canvas = failed->Canvas(8, 4, FitMode::kCover); });
  failed->Settle(nullptr);
  waiting.join();
  EXPECT_EQ(canvas, nullptr);
  EXPECT_EQ(failed->width(), 0);
}

TEST(LayOutScene, TilesExactlyAndReusesTheCanvasOfOneSize) {
  const auto scene = Scene::FromPicture(testing::OpaquePicture(3, 2, [](int x, int y) { return Bgr{x, y, 7}; }));
  const auto tiled = scene->Canvas(7, 5, FitMode::kTile);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(PixelOf(*tiled, x, y), (Bgr{x % 3, y % 2, 7})) << x << "," << y;
  EXPECT_EQ(scene->Canvas(7, 5, FitMode::kTile), tiled);
  EXPECT_NE(scene->Canvas(7, 5, FitMode::kStretch), tiled);
}

TEST(LayOutScene, RefusesToScaleBeyondPixmansCoordinates) {
  const auto scene = Scene::FromPicture(testing::OpaquePicture(2, 1, [](int, int) { return Bgr{1, 2, 3}; }));
  EXPECT_EQ(scene->Canvas(kMaxScaledSide + 1, 1, FitMode::kStretch), nullptr);
  const auto tiled = scene->Canvas(kMaxScaledSide + 1, 1, FitMode::kTile);  // no scaling, no limit
  ASSERT_NE(tiled, nullptr);
  EXPECT_EQ(PixelOf(*tiled, kMaxScaledSide, 0), (Bgr{1, 2, 3}));
}

}  // namespace
}  // namespace quorlin
