// The preview's geometry: fit, zoom steps, zoom around the pointer, pan
// limits and the picture pixel a window pixel shows.

#include <gtest/gtest.h>

#include "core/preview/preview_geometry.h"

namespace quorlin {
namespace {

TEST(PreviewGeometryTest, FitShrinksToTheTighterSideAndCentres) {
  struct Case {
    PixelSize picture, window;
    double scale, left, top;
  };
  const Case cases[] = {
      {{6000, 4000}, {1600, 1000}, 0.25, 50, 0},      // height decides
      {{4000, 1000}, {1600, 1000}, 0.4, 0, 300},      // width decides
      {{100, 50}, {1600, 1000}, 1.0, 750, 475},       // never enlarged
      {{1600, 1000}, {1600, 1000}, 1.0, 0, 0},        // exactly the window
  };
  for (const Case& c : cases) {
    const PreviewView view = FitView(c.picture, c.window);
    EXPECT_DOUBLE_EQ(view.scale, c.scale) << c.picture.width;
    EXPECT_DOUBLE_EQ(view.left, c.left) << c.picture.width;
    EXPECT_DOUBLE_EQ(view.top, c.top) << c.picture.width;
  }
}

TEST(PreviewGeometryTest, StepsMoveToTheNextFactorAndStopAtTheEnds) {
  struct Case {
    double scale;
    int steps;
    double expected;
  };
  const Case cases[] = {
      {1.0, 1, 1.5},        {1.0, -1, 2.0 / 3},  {0.4, 1, 0.5},      {0.4, -1, 1.0 / 3},
      {1.0 / 32, -1, 1.0 / 32}, {16.0, 1, 16.0}, {0.5, 2, 1.0},      {2.0 / 3, 1, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SteppedScale(c.scale, c.steps), c.expected) << c.scale << " " << c.steps;
  // In and out again lands where it started.
  EXPECT_DOUBLE_EQ(SteppedScale(SteppedScale(0.25, 3), -3), 0.25);
}

TEST(PreviewGeometryTest, ZoomKeepsThePicturePointUnderThePointer) {
  const PixelSize picture{4000, 3000};
  const PixelSize window{800, 600};
  const PreviewView fit = FitView(picture, window);  // 0.2, fills the window
  const PreviewView zoomed = ZoomAround(fit, 1.0, 200, 150, picture, window);
  // Window point (200, 150) showed picture point (1000, 750); it still does.
  EXPECT_DOUBLE_EQ(zoomed.scale, 1.0);
  EXPECT_DOUBLE_EQ((200 - zoomed.left) / zoomed.scale, 1000);
  EXPECT_DOUBLE_EQ((150 - zoomed.top) / zoomed.scale, 750);
  // Near a corner the pan limits win: no empty band beside the picture.
  const PreviewView corner = ZoomAround(fit, 1.0, 0, 0, picture, window);
  EXPECT_DOUBLE_EQ(corner.left, 0);
  EXPECT_DOUBLE_EQ(corner.top, 0);
  const PreviewView actual = ActualSizeView(fit, picture, window);
  EXPECT_DOUBLE_EQ(actual.left, 400 - 2000);
  EXPECT_DOUBLE_EQ(actual.top, 300 - 1500);
}

TEST(PreviewGeometryTest, PanStopsAtTheEdgesAndCentresASmallSide) {
  const PixelSize picture{2000, 500};
  const PixelSize window{800, 600};
  const PreviewView view{1.0, 0, 50};
  EXPECT_DOUBLE_EQ(Panned(view, 100, 0, picture, window).left, 0);
  EXPECT_DOUBLE_EQ(Panned(view, -300, 0, picture, window).left, -300);
  EXPECT_DOUBLE_EQ(Panned(view, -5000, 0, picture, window).left, -1200);
  // The picture is shorter than the window: it stays centred.
  EXPECT_DOUBLE_EQ(Panned(view, 0, 200, picture, window).top, 50);
}

TEST(PreviewGeometryTest, WindowPixelsShowTheNearestPicturePixel) {
  const PreviewView at_four{4.0, -10, 3};
  // Picture column 7 covers window pixels 4 * 7 - 10 = 18 up to 22.
  for (std::int32_t x = 18; x < 22; ++x) EXPECT_EQ(SourceColumn(at_four, x, 100), 7) << x;
  EXPECT_EQ(SourceColumn(at_four, 22, 100), 8);
  EXPECT_EQ(SourceRow(at_four, 2, 100), std::nullopt);  // above the picture
  EXPECT_EQ(SourceRow(at_four, 3, 100), 0);
  EXPECT_EQ(SourceColumn(at_four, 390, 100), std::nullopt);  // past its right edge

  const PicturePart visible = VisiblePixels(at_four, {100, 100}, {40, 40});
  EXPECT_EQ(visible, (PicturePart{2, 0, 11, 10}));
}

TEST(PreviewGeometryTest, TheKeyedPartHoldsTheVisiblePixelsWithRoomToPan) {
  // An eighth of the visible size on each side, cut to the picture.
  EXPECT_EQ(KeyedPart({100, 200, 40, 24}, {1000, 800}), (PicturePart{95, 197, 50, 30}));
  EXPECT_EQ(KeyedPart({0, 784, 40, 16}, {1000, 800}), (PicturePart{0, 782, 45, 18}));
  EXPECT_EQ(KeyedPart({0, 0, 1000, 800}, {1000, 800}), (PicturePart{0, 0, 1000, 800}));
  EXPECT_TRUE(KeyedPart({}, {1000, 800}).empty());

  const PicturePart keyed{95, 197, 50, 30};
  EXPECT_TRUE(Holds(keyed, {100, 200, 40, 24}));
  EXPECT_TRUE(Holds(keyed, keyed));
  EXPECT_FALSE(Holds(keyed, {94, 200, 40, 24}));
  EXPECT_FALSE(Holds(keyed, {100, 200, 46, 24}));
  EXPECT_FALSE(Holds(keyed, {}));
}

}  // namespace
}  // namespace quorlin
