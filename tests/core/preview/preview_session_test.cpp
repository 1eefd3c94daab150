// A preview window's rules beside the keying itself: when a change of the
// view asks for a new frame, which frames are shown, the canvas's layers,
// the window's opening size and the looks' keys.

#include <gtest/gtest.h>

#include <string>

#include "core/preview/preview_layers.h"
#include "core/preview/preview_session.h"
#include "core/preview/preview_texts.h"

namespace quorlin {
namespace {

constexpr PixelSize kFull{1200, 900};
constexpr PixelSize kScreen{1920, 1080};

CanvasState Canvas(PixelSize full, double scale, PicturePart visible) { return {full, {scale, 0, 0}, visible}; }

// The panels' pictures as the window reads them; none here, since these
// requests only set what was asked for.
ExportInputs NoPictures() {
  const SourcePicture none(std::span<const std::uint8_t>{});
  return {none, none, 0, ""};
}

TEST(PreviewSessionTest, AViewChangeAsksForAFrameOnlyWhenItLeavesWhatWasKeyed) {
  PreviewSession session([](PreviewFrame) {});
  const PicturePart shown{100, 100, 700, 450};

  // No picture yet: resizing an empty window asks for nothing.
  session.Rekey(NoPictures(), {}, PreviewLook::kComposite, Canvas({0, 0}, 1.0, {}), kScreen);
  EXPECT_FALSE(session.ViewWantsFrame(Canvas({0, 0}, 1.0, {})));
  EXPECT_FALSE(session.ViewWantsFrame(Canvas({0, 0}, 0.5, {})));

  // Fitted, below 100 %: any pan or zoom below 100 % is served by the
  // reduced copy; reaching 100 % is not.
  session.Rekey(NoPictures(), {}, PreviewLook::kComposite, Canvas(kFull, 0.5, {0, 0, 1200, 900}), kScreen);
  EXPECT_FALSE(session.ViewWantsFrame(Canvas(kFull, 0.75, {0, 0, 1000, 700})));
  EXPECT_TRUE(session.ViewWantsFrame(Canvas(kFull, 1.0, shown)));

  // At 100 %: the part keyed has an eighth more on every side.
  session.Rekey(NoPictures(), {}, PreviewLook::kComposite, Canvas(kFull, 1.0, shown), kScreen);
  struct Case {
    double scale;
    PicturePart visible;
    bool wants;
  };
  const Case cases[] = {
      {1.0, shown, false},
      {1.0, {100 - 87, 100 - 56, 700, 450}, false},  // a short pan, still inside
      {1.0, {100 - 88, 100, 700, 450}, true},        // one pixel beyond the part
      {2.0, {300, 300, 350, 225}, false},             // zoomed in, inside
      {0.9, {0, 0, 1200, 900}, true},                 // back below 100 %
  };
  for (const Case& c : cases)
    EXPECT_EQ(session.ViewWantsFrame(Canvas(kFull, c.scale, c.visible)), c.wants)
        << c.scale << " " << c.visible.left << "," << c.visible.top;
}

TEST(PreviewSessionTest, OnlyTheLatestFrameIsAccepted) {
  PreviewSession session([](PreviewFrame) {});
  const std::uint64_t first = session.Rekey(NoPictures(), {}, PreviewLook::kComposite, {}, kScreen);
  const std::uint64_t second = session.Rekey(NoPictures(), {}, PreviewLook::kAlpha, {}, kScreen);
  EXPECT_EQ(session.requested_generation(), second);
  PreviewFrame frame;
  frame.generation = first;
  EXPECT_FALSE(session.Accept(frame));
  EXPECT_EQ(session.shown_generation(), 0u);
  frame.generation = second;
  // An interim frame is shown, but its request is not yet answered.
  frame.interim = true;
  EXPECT_TRUE(session.Accept(frame));
  EXPECT_EQ(session.shown_generation(), 0u);
  frame.interim = false;
  EXPECT_TRUE(session.Accept(frame));
  EXPECT_EQ(session.shown_generation(), second);
  // A frame without the copy it was keyed from leaves nothing to pick.
  EXPECT_FALSE(session.PickColour(0, 0).has_value());
}

TEST(PreviewSessionTest, TheStatusLineTellsTheSizeOrWhyThereIsNoPicture) {
  PreviewFrame frame;
  frame.full = {1200, 900};
  frame.picture.reason = "无法读取";
  EXPECT_EQ(PreviewStatusText(frame), "无法读取");
  frame.picture.image = NewImage(2, 2, 3);
  EXPECT_EQ(PreviewStatusText(frame), "1200 × 900");
  // The automatic key is told, red first, so the user sees what was found.
  frame.picture.auto_key = 62 | (173 << 8) | (81 << 16);
  EXPECT_EQ(PreviewStatusText(frame), "1200 × 900    背景色 #3EAD51（自动识别）");
}

// The status line tells the zoom, so the user knows whether the pixels on
// screen are the picture's own.
TEST(PreviewStatusTest, TheZoomFollowsTheSizeOncePictureIsShown) {
  EXPECT_EQ(PreviewStatusLine("1200 × 900", true, 1.0 / 3, true), "1200 × 900    缩放：适合窗口 (33%)");
  EXPECT_EQ(PreviewStatusLine("1200 × 900", true, 1.5, false), "1200 × 900    缩放：150%");
  EXPECT_EQ(PreviewStatusLine("无法读取", false, 1.0, true), "无法读取");
  EXPECT_EQ(PreviewZoomText(1.0, false), "100%");
}

TEST(PreviewLayersTest, TheLastPictureOfTheWholeStaysBeneathThePartsOfTheSameSize) {
  PreviewLayers<int> layers;
  const PicturePart whole{0, 0, 1200, 900};
  const PicturePart part{100, 100, 500, 400};
  struct Step {
    int picture;
    PixelSize full;
    PicturePart part;
    bool new_size;
    int beneath;  // 0: none
  };
  const Step steps[] = {
      {1, kFull, whole, true, 0},      // the first picture
      {2, kFull, part, false, 1},      // a part over the whole
      {3, kFull, part, false, 1},      // the next part, still over it
      {4, kFull, whole, false, 0},     // a new whole needs nothing beneath
      {5, {90, 70}, part, true, 0},    // another size: the old whole is gone
      {6, {90, 70}, {0, 0, 10, 10}, false, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(layers.Show(step.picture, step.full, step.part), step.new_size) << step.picture;
    ASSERT_NE(layers.latest(), nullptr);
    EXPECT_EQ(layers.latest()->picture, step.picture);
    EXPECT_EQ(layers.latest()->part, step.part);
    EXPECT_EQ(layers.beneath() != nullptr ? layers.beneath()->picture : 0, step.beneath) << step.picture;
  }
}

TEST(PreviewWindowSizeTest, TheWindowOpensAsWantedWithinNineTenthsOfTheScreen) {
  struct Case {
    PixelSize wanted, room, size;
  };
  const Case cases[] = {
      {kPreviewFirstSize, {1920, 1040}, {1100, 720}},
      {kPreviewFirstSize, {1024, 728}, {921, 655}},  // cut, rounded down
      {{700, 500}, {800, 600}, {700, 500}},          // a size the user left it at
      {{2000, 1500}, {800, 600}, {720, 540}},
  };
  for (const Case& c : cases) {
    const PixelSize size = OpeningSize(c.wanted, c.room);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
  }
}

TEST(PreviewLooksTest, LettersSwitchLooksAndEachLookExportsItsOwnKind) {
  EXPECT_EQ(LookTabForKey('C'), 0u);
  EXPECT_EQ(LookTabForKey('A'), 1u);
  EXPECT_EQ(LookTabForKey('X'), 2u);
  for (int other : {int{'c'}, int{'1'}, 0, 0x01000001})  // lower case, a digit, nothing, Qt's Tab
    EXPECT_FALSE(LookTabForKey(other).has_value()) << other;
  EXPECT_EQ(LookTabAt(-1).look, PreviewLook::kComposite);  // no tab chosen
  EXPECT_EQ(LookTabAt(2).look, PreviewLook::kCutOut);
  EXPECT_EQ(LookTabIndex(PreviewLook::kAlpha), 1u);
  EXPECT_EQ(ExportKindOf(PreviewLook::kAlpha), ExportKind::kMask);
  EXPECT_EQ(ExportKindOf(PreviewLook::kCutOut), ExportKind::kCutOut);
}

}  // namespace
}  // namespace quorlin
