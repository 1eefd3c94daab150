#include "core/panel/draw_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/engine/panel_snapshot.h"
#include "core/picture/picture_list.h"

namespace quorlin {
namespace {

constexpr ColourValue kWhite = 0xFFFFFF;
constexpr ColourValue kBlack = 0x000000;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

using PixelFunction = std::function<Rgb(int x, int y)>;

// A colour that differs from pixel to pixel, so that any shift, flip or
// crop shows.
Rgb Pattern(int x, int y) { return {(x * 7 + y) & 0xFF, (y * 5 + 3) & 0xFF, (x ^ y) & 0xFF}; }

Picture OpaquePicture(int width, int height, const PixelFunction& pixel) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.form = PixelForm::kOpaque24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(c.b),
                                                   static_cast<std::uint8_t>(c.g),
                                                   static_cast<std::uint8_t>(c.r)});
    }
  return picture;
}

// The bytes of a 24-bit BMP file of the picture, as a background picture
// arrives.
ByteArray BmpFile(int width, int height, const PixelFunction& pixel) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                             static_cast<std::uint8_t>(c.b)});
    }
  return MakePanelSnapshot(width, height, rgb);
}

PixelFunction Solid(Rgb colour) {
  return [colour](int, int) { return colour; };
}

// A pixel of a snapshot, read at its byte positions.
Rgb SnapshotPixel(const ByteArray& snapshot, int width, int height, int x, int y) {
  const std::int64_t blue = SnapshotPixelPosition(width, height, x, y);
  return {snapshot.At(blue + 2), snapshot.At(blue + 1), snapshot.At(blue)};
}

// Compares every pixel of a panel's snapshot with `expected`; stops at the
// first few differences so that a wrong layout does not flood the log.
void ExpectSnapshot(const DrawPanel& panel, const PixelFunction& expected) {
  const ByteArray snapshot = panel.TakeSnapshot();
  const int w = panel.Width();
  const int h = panel.Height();
  ASSERT_EQ(snapshot.length(), 54 + SnapshotStride(w) * h);
  int failures = 0;
  for (int y = 0; y < h && failures < 5; ++y)
    for (int x = 0; x < w && failures < 5; ++x) {
      const Rgb got = SnapshotPixel(snapshot, w, h, x, y);
      if (got != expected(x, y)) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", expected " << expected(x, y);
        ++failures;
      }
    }
}

std::vector<std::uint8_t> ReadFixture(const char* name) {
  std::ifstream file(std::string(QUORLIN_TEST_DATA) + "/panel/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(DrawPanel, NewPanelWithoutPictureShowsItsColour) {
  struct Case { ColourValue colour; Rgb rgb; };
  for (const Case c : {Case{kWhite, {255, 255, 255}}, Case{kBlack, {0, 0, 0}},
                       Case{0x7F123456, {0x56, 0x34, 0x12}}}) {  // red low, top byte ignored
    const DrawPanel panel(112, 104, c.colour, BackgroundMode::kTile, ByteArray());
    EXPECT_EQ(panel.Width(), 112);
    EXPECT_EQ(panel.Height(), 104);
    EXPECT_EQ(panel.TakeSnapshot().length(), 34998);
    ExpectSnapshot(panel, Solid(c.rgb));
  }
}

TEST(DrawPanel, ContentBufferIsAtLeastOnePixel) {
  const DrawPanel panel(0, -3, kBlack, BackgroundMode::kFit, ByteArray());
  EXPECT_EQ(panel.Width(), 1);
  EXPECT_EQ(panel.Height(), 1);
  EXPECT_EQ(panel.TakeSnapshot().length(), 54 + 4);
}

TEST(PlaceFittedPicture, CentresSmallPicturesAndShrinksLargeOnes) {
  struct Case { int w, h; PanelRect expected; };
  const Case cases[] = {
      {548, 485, {0, 2, 112, 99}},   // the overlay's start picture
      {112, 104, {0, 0, 112, 104}},  // a snapshot: exactly the panel
      {50, 40, {31, 32, 50, 40}},    // smaller: centred at its own size
      {51, 41, {30, 31, 51, 41}},    // odd margins: the halvings drop the remainder
      {50, 200, {43, 0, 26, 104}},   // only too tall: centred within its own width first
      {300, 50, {0, 43, 112, 18}},   // only too wide
      {1000, 1, {0, 51, 112, 0}},    // shrinks to nothing high
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceFittedPicture(112, 104, c.w, c.h), c.expected) << c.w << " x " << c.h;
  EXPECT_EQ(PlaceFittedPicture(112, 104, 0, 5), PanelRect{});
}

TEST(DrawPanel, FitShrinksTheOverlayStartPictureTo112x99AtRow2) {
  // Left half red, right half green: a crop would show red only.
  const ByteArray picture = BmpFile(548, 485, [](int x, int) {
    return x < 274 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  });
  const DrawPanel panel(112, 104, kWhite, BackgroundMode::kFit, picture);
  ExpectSnapshot(panel, [](int x, int y) {
    if (y < 2 || y > 100) return Rgb{255, 255, 255};
    return x < 56 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  });
}

TEST(DrawPanel, FitShrinkAveragesTheSourcePixelsOfEachTargetPixel) {
  // 5 x 5 onto 2 x 2: factor 0.4, source columns and rows 0-2 fall on target
  // 0 and 3-4 on target 1. Red counts columns and green rows by tens.
  const ByteArray picture = BmpFile(5, 5, [](int x, int y) { return Rgb{10 * x, 10 * y, 77}; });
  const DrawPanel panel(2, 2, kWhite, BackgroundMode::kFit, picture);
  ExpectSnapshot(panel, [](int x, int y) { return Rgb{x == 0 ? 10 : 35, y == 0 ? 10 : 35, 77}; });

  // 4 x 2 onto 2 x 1: two 2 x 2 blocks; 101.75 rounds to 102.
  const ByteArray block = BmpFile(4, 2, [](int x, int y) {
    const int values[2][4] = {{0, 10, 100, 101}, {20, 30, 102, 104}};
    return Rgb{values[y][x], 0, 0};
  });
  const DrawPanel wide(2, 1, kWhite, BackgroundMode::kFit, block);
  ExpectSnapshot(wide, [](int x, int) { return Rgb{x == 0 ? 15 : 102, 0, 0}; });
}

TEST(DrawPanel, TileRepeatsFromTheTopLeftCorner) {
  // 180 x 138 is the base start picture: one copy, clipped.
  for (const auto& [w, h] : {std::pair{180, 138}, std::pair{50, 40}, std::pair{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    const DrawPanel panel(112, 104, kBlack, BackgroundMode::kTile, BmpFile(w, h, Pattern));
    ExpectSnapshot(panel, [w, h](int x, int y) { return Pattern(x % w, y % h); });
  }
}

TEST(DrawPanel, TopLeftLeavesTheColourBesideAndBelowThePicture) {
  const DrawPanel panel(112, 104, 0x00804020, BackgroundMode::kTopLeft, BmpFile(50, 40, Pattern));
  ExpectSnapshot(panel, [](int x, int y) { return x < 50 && y < 40 ? Pattern(x, y) : Rgb{0x20, 0x40, 0x80}; });
}

TEST(DrawPanel, SnapshotSetAsBackgroundComesBackByteIdentical) {
  const ByteArray snapshot = BmpFile(112, 104, Pattern);
  for (const BackgroundMode mode : {BackgroundMode::kTile, BackgroundMode::kFit, BackgroundMode::kTopLeft}) {
    DrawPanel panel(112, 104, kBlack, mode, ByteArray());
    panel.DrawPicture(OpaquePicture(30, 30, Solid({1, 2, 3})), 5, 5);  // must vanish
    panel.SetBackgroundPicture(snapshot);
    EXPECT_EQ(panel.TakeSnapshot(), snapshot) << static_cast<int>(mode);
    EXPECT_EQ(panel.background_picture(), snapshot);
  }
}

TEST(DrawPanel, DrawnPicturesLandAtTheirOwnSizeAndAreClipped) {
  const ByteArray background = BmpFile(180, 138, Pattern);
  const auto dropped = [](int x, int y) { return Rgb{255 - x % 256, 255 - y % 256, 9}; };

  DrawPanel small(112, 104, kWhite, BackgroundMode::kTile, background);
  small.DrawPicture(OpaquePicture(50, 50, dropped), 0, 0);
  ExpectSnapshot(small, [&](int x, int y) { return x < 50 && y < 50 ? dropped(x, y) : Pattern(x, y); });

  DrawPanel large(112, 104, kWhite, BackgroundMode::kTile, background);
  large.DrawPicture(OpaquePicture(300, 300, dropped), 0, 0);
  ExpectSnapshot(large, dropped);

  // Off the edges: only the part inside the panel, from the right offset.
  DrawPanel edge(112, 104, kBlack, BackgroundMode::kTile, ByteArray());
  edge.DrawPicture(OpaquePicture(10, 10, Pattern), -5, 100);
  ExpectSnapshot(edge, [](int x, int y) { return x < 5 && y >= 100 ? Pattern(x + 5, y - 100) : Rgb{0, 0, 0}; });
}

TEST(DrawPanel, PixelColourIsTheShownPixelAsAColourValue) {
  // A drawn picture over a tiled background: the colour value follows
  // whatever the panel shows, red in the low byte, blue in the third.
  DrawPanel panel(112, 104, kWhite, BackgroundMode::kTile, BmpFile(180, 138, Pattern));
  panel.DrawPicture(OpaquePicture(2, 1, [](int x, int) { return x == 0 ? Rgb{0x12, 0x34, 0x56} : Rgb{255, 0, 1}; }),
                    10, 20);
  EXPECT_EQ(panel.PixelColour(10, 20), 0x563412);
  EXPECT_EQ(panel.PixelColour(11, 20), 0x0100FF);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{111, 103}, std::pair{57, 3}}) {
    const Rgb shown = Pattern(x, y);
    EXPECT_EQ(panel.PixelColour(x, y), shown.r | shown.g << 8 | shown.b << 16) << x << ", " << y;
  }
}

TEST(DrawPanel, PixelColourOutsideThePanelIsRefused) {
  const DrawPanel panel(112, 104, kBlack, BackgroundMode::kFit, ByteArray());
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{112, 0}, std::pair{0, 104},
                      std::pair{INT_MIN, INT_MIN}, std::pair{INT_MAX, INT_MAX}})
    EXPECT_EQ(panel.PixelColour(x, y), std::nullopt) << x << ", " << y;
  EXPECT_EQ(panel.PixelColour(111, 103), kBlack);
}

TEST(DrawPanel, PicturesOutsideThePanelOrMalformedDrawNothing) {
  DrawPanel panel(112, 104, kBlack, BackgroundMode::kTile, ByteArray());
  int changes = 0;
  panel.set_on_change([&] { ++changes; });
  const Picture picture = OpaquePicture(10, 10, Solid({255, 255, 255}));
  panel.DrawPicture(picture, INT_MAX, 0);
  panel.DrawPicture(picture, INT_MIN, INT_MIN);
  panel.DrawPicture(picture, 112, 0);
  panel.DrawPicture(picture, -10, 0);
  Picture short_pixels = picture;
  short_pixels.pixels.pop_back();
  panel.DrawPicture(short_pixels, 0, 0);
  panel.DrawPicture(PictureHandle{0}, 0, 0);
  panel.DrawPicture(PictureHandle{987654321}, 0, 0);
  EXPECT_EQ(changes, 0);
  ExpectSnapshot(panel, Solid({0, 0, 0}));
}

// One pixel drawn onto a panel whose buffer holds grey 100 and whose
// background colour is (0x11, 0x22, 0x33).
Rgb DrawOnePixel(PixelForm form, std::vector<std::uint8_t> pixel, const std::array<std::uint8_t, 3>& entry = {}) {
  DrawPanel panel(2, 1, 0x00332211, BackgroundMode::kTile, ByteArray());
  panel.DrawPicture(OpaquePicture(2, 1, Solid({100, 100, 100})), 0, 0);
  Picture picture;
  picture.width = 1;
  picture.height = 1;
  picture.form = form;
  picture.pixels.assign(pixel.begin(), pixel.end());
  std::copy(entry.begin(), entry.end(), picture.palette.begin() + 3 * 7);
  panel.DrawPicture(picture, 0, 0);
  return SnapshotPixel(panel.TakeSnapshot(), 2, 1, 0, 0);
}

TEST(DrawPanel, EachPixelFormIsDrawnItsOwnWay) {
  struct Case { const char* what; PixelForm form; std::vector<std::uint8_t> pixel; Rgb expected; };
  // Alpha pixels are stored blue, green, red, alpha. The blend is
  // s * a + under * (1 - a) in double with a = alpha * float(1/255): alpha
  // 128 over white gives 126.99999 for 0, cut to 126.
  const Case cases[] = {
      {"opaque", PixelForm::kOpaque24, {3, 2, 1}, {1, 2, 3}},
      {"alpha 0 turns white", PixelForm::kAlpha32, {30, 20, 10, 0}, {255, 255, 255}},
      {"alpha 255 is copied", PixelForm::kAlpha32, {3, 2, 1, 255}, {1, 2, 3}},
      {"alpha 128 over white", PixelForm::kAlpha32, {254, 100, 0, 128}, {126, 177, 254}},
      {"alpha 1 over white", PixelForm::kAlpha32, {0, 0, 0, 1}, {253, 253, 253}},
      {"icon transparent", PixelForm::kIcon, {30, 20, 10, 0}, {100, 100, 100}},
      {"icon opaque", PixelForm::kIcon, {3, 2, 1, 255}, {1, 2, 3}},
      {"icon half over the buffer", PixelForm::kIcon, {200, 200, 0, 128}, {49, 150, 150}},
      {"1-bit 0 is white", PixelForm::kMonochrome1, {0}, {255, 255, 255}},
      {"1-bit 1 is the background colour", PixelForm::kMonochrome1, {1}, {0x11, 0x22, 0x33}},
      {"indexed", PixelForm::kIndexed8, {7}, {0xC0, 0xB0, 0xA0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawOnePixel(c.form, c.pixel, {0xA0, 0xB0, 0xC0}), c.expected) << c.what;
}

TEST(DrawPanel, ClearBringsTheBackgroundPictureBack) {
  const ByteArray background = BmpFile(180, 138, Pattern);
  DrawPanel panel(112, 104, kWhite, BackgroundMode::kTile, background);
  const ByteArray before = panel.TakeSnapshot();
  int changes = 0;
  panel.set_on_change([&] { ++changes; });

  panel.DrawPicture(OpaquePicture(300, 300, Solid({1, 2, 3})), 0, 0);
  EXPECT_NE(panel.TakeSnapshot(), before);
  panel.ClearPanel();
  EXPECT_EQ(panel.TakeSnapshot(), before);
  EXPECT_EQ(panel.background_picture(), background);
  EXPECT_EQ(changes, 2);
}

TEST(DrawPanel, EmptyOrUndecodableBackgroundLeavesOnlyTheColour) {
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  for (const ByteArray& bytes : {ByteArray(), ByteArray(text)}) {
    DrawPanel panel(112, 104, 0x00010203, BackgroundMode::kTile, BmpFile(112, 104, Pattern));
    panel.DrawPicture(OpaquePicture(20, 20, Solid({9, 9, 9})), 0, 0);
    panel.SetBackgroundPicture(bytes);
    EXPECT_TRUE(panel.background_picture().empty());
    ExpectSnapshot(panel, Solid({3, 2, 1}));
    panel.ClearPanel();
    ExpectSnapshot(panel, Solid({3, 2, 1}));
  }
}

// alpha_3x1.png holds (10, 20, 30) at alpha 0, (40, 50, 60) at alpha 255
// and (0, 100, 254) at alpha 128 (written with PIL).
TEST(DrawPanel, PngAlphaBlendsOverWhiteWhenDrawnAndOverTheColourAsBackground) {
  const std::vector<std::uint8_t> png = ReadFixture("alpha_3x1.png");
  ASSERT_FALSE(png.empty());

  DrawPanel drawn(3, 1, 0x00326496, BackgroundMode::kTopLeft, ByteArray());
  const PictureHandle handle = LoadPicture(png);
  ASSERT_NE(handle, 0);
  drawn.DrawPicture(handle, 0, 0);
  UnloadPicture(handle);
  const Rgb over_white[] = {{255, 255, 255}, {40, 50, 60}, {126, 177, 254}};
  ExpectSnapshot(drawn, [&](int x, int) { return over_white[x]; });

  // Background colour (150, 100, 50): 150 * 0.498... = 74.7 and so on.
  const DrawPanel background(3, 1, 0x00326496, BackgroundMode::kTopLeft, ByteArray(png));
  const Rgb over_colour[] = {{150, 100, 50}, {40, 50, 60}, {74, 100, 152}};
  ExpectSnapshot(background, [&](int x, int) { return over_colour[x]; });
}

// alpha_checker_2x2.png: black pixels, transparent on one diagonal and
// opaque on the other. Shrunk onto one pixel, the transparent ones must
// count as the background colour, so the mean is half that colour.
TEST(DrawPanel, FitCompositesAlphaOverTheColourBeforeShrinking) {
  const std::vector<std::uint8_t> png = ReadFixture("alpha_checker_2x2.png");
  ASSERT_FALSE(png.empty());
  const DrawPanel panel(1, 1, 0x00326496, BackgroundMode::kFit, ByteArray(png));
  ExpectSnapshot(panel, Solid({75, 50, 25}));
}

}  // namespace
}  // namespace quorlin
