// Despill, the auto key and the subject's own transparency, each on a small
// fixture.

#include <gtest/gtest.h>

#include "core/key/auto_key.h"
#include "core/key/window/despill.h"
#include "core/key/window/window_composite.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;
using testing::PixelOf;

// Packed as blue << 16 | green << 8 | red, the layout FindAutoKey's results below are built in, so
// this is blue 255, green 0, red 0.
constexpr ColourValue kPureBlue = 16711680;

// Fills every pixel with one colour in blue, green, red byte order, reaching each row through
// Row(y) rather than assuming the rows lie back to back.
Image SolidCanvas(int width, int height, Bgr colour) {
  Image canvas = *NewImage(width, height, 3, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = canvas.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(colour.b), p[1] = static_cast<std::uint8_t>(colour.g),
      p[2] = static_cast<std::uint8_t>(colour.r);
    }
  return canvas;
}

// A 5 x 3 subject: a column of blue backdrop at x = 0, then bluish subject
// pixels; over a black scene.
Image Composite(bool despill) {
  // Against the key's blue 255, green 0, red 0 at tolerance 100, column 0 is at most 10 away and
  // keys out. {180, 100, 120} is 120 away in red and {60, 90, 120} is 195 away in blue, so both
  // stay opaque.
  Subject subject = testing::OpaqueSubject(5, 3, [](int x, int) {
    if (x == 0) return Bgr{250, 10, 10};
    if (x == 4) return Bgr{60, 90, 120};   // not tinted
    return Bgr{180, 100, 120};            // blue above red and green
  });
  CompositeOptions options;
  options.rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"));
  options.despill = despill;
  return CompositeOverScene(std::move(subject), SolidCanvas(5, 3, {0, 0, 0}), options)->picture;
}

// Only column 1 touches the keyed-out column, so only it is despilled. Column 2 shows that the
// same colour is left alone inside, and column 4's blue 60 already lies below its red 120.
TEST(Despill, LimitsTheKeysChannelOnPixelsNextToTheBackdrop) {
  const Image plain = Composite(false);
  const Image despilled = Composite(true);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(PixelOf(despilled, 0, y), (Bgr{0, 0, 0})) << "backdrop shows the scene";
    EXPECT_EQ(PixelOf(despilled, 1, y), (Bgr{120, 100, 120})) << "edge: blue limited to max(red, green)";
    EXPECT_EQ(PixelOf(despilled, 2, y), (Bgr{180, 100, 120})) << "inside: untouched";
    EXPECT_EQ(PixelOf(despilled, 4, y), (Bgr{60, 90, 120})) << "not tinted";
    EXPECT_EQ(PixelOf(plain, 1, y), (Bgr{180, 100, 120})) << "off by default";
  }
}

TEST(Despill, SoftEdgePixelsAreEdgesAndKeysWithoutADominantChannelChangeNothing) {
  // With softness 80 the tinted pixels (distance 110 from the key) are
  // partly transparent, hence edges, even away from the backdrop.
  KeyRule soft = MakeKeyRule(ReadKeySettings(kPureBlue, "100"), 80);
  EXPECT_EQ(DominantChannel(soft), 0);
  // Two identical tinted pixels that differ only in the opacity passed. Opacity 100 marks the
  // first as an edge, so its blue 180 drops to max(100, 120) = 120. The opaque second, with no
  // neighbour rows given, stays as it is.
  std::uint8_t row[] = {180, 100, 120, 180, 100, 120};
  const std::uint8_t opacity[] = {100, 255};
  DespillRow(row, nullptr, opacity, nullptr, 2, DominantChannel(soft));
  EXPECT_EQ(std::vector<int>(row, row + 6), (std::vector<int>{120, 100, 120, 180, 100, 120}));

  // A dominant channel is the one strictly above both others in the key, returned as its index in
  // blue, green, red byte order; any tie gives -1.
  EXPECT_EQ(DominantChannel(MakeKeyRule(ReadKeySettings(0x808080, "100"))), -1);  // grey
  EXPECT_EQ(DominantChannel(MakeKeyRule(ReadKeySettings(0xFFFF00, "100"))), -1);  // cyan: blue and green tie
  EXPECT_EQ(DominantChannel(MakeKeyRule(ReadKeySettings(0x00FF00, "100"))), 1);   // green screen
  std::uint8_t tinted[] = {180, 100, 120};
  const std::uint8_t edge[] = {100};
  // With no dominant channel despill has nothing to limit, so even a pixel at opacity 100 is left
  // as it was.
  DespillRow(tinted, nullptr, edge, nullptr, 1, DominantChannel(MakeKeyRule(ReadKeySettings(0x808080, "100"))));
  EXPECT_EQ(std::vector<int>(tinted, tinted + 3), (std::vector<int>{180, 100, 120}));
}

TEST(AutoKey, TakesTheMeanOfTheFullestBinAlongTheBorder) {
  // Border: mostly blue in one bin (blue 248..255, green and red 0..7), a
  // few green pixels; inside, lots of red that must not count.
  Subject subject = testing::OpaqueSubject(6, 5, [](int x, int y) {
    const bool border = x == 0 || y == 0 || x == 5 || y == 4;
    if (!border) return Bgr{0, 0, 255};
    if (y == 0 && x < 3) return Bgr{0, 255, 0};
    return Bgr{250 + (x + y) % 4, (x * y) % 3, 5};
  });
  // 18 border pixels, 15 blue: blue (250..253), green (0..2), red 5.
  int blue = 0, green = 0, count = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      if ((x == 0 || y == 0 || x == 5 || y == 4) && !(y == 0 && x < 3)) blue += 250 + (x + y) % 4, green += (x * y) % 3, ++count;
  ASSERT_EQ(count, 15);
  // Rounds the mean half up in integers: a sum of 35 over 15 pixels gives (70 + 15) / 30 = 2.
  const auto rounded = [&](int sum) { return (2 * sum + count) / (2 * count); };
  EXPECT_EQ(FindAutoKey(subject.bgr, nullptr), 5 | (rounded(green) << 8) | (rounded(blue) << 16));
}

TEST(AutoKey, SkipsTransparentBorderPixels) {
  Subject subject = testing::OpaqueSubject(3, 3, [](int x, int) { return x == 1 ? Bgr{0, 200, 0} : Bgr{200, 0, 0}; });
  Image alpha = *NewImage(3, 3, 1);
  for (int y = 0; y < 3; ++y) alpha.Row(y)[0] = alpha.Row(y)[2] = 127, alpha.Row(y)[1] = 128;
  // Alpha 127 is skipped and 128 counted, so only the middle column's border pixels, green 200,
  // decide the key. With all alpha zero no border pixel counts and there is no key at all.
  EXPECT_EQ(FindAutoKey(subject.bgr, &alpha), 200 << 8);
  std::fill(alpha.bytes.begin(), alpha.bytes.end(), 0);
  EXPECT_EQ(FindAutoKey(subject.bgr, &alpha), std::nullopt);
}

TEST(SubjectTransparency, ShowsTheSceneWhereTheSubjectIsTransparent) {
  // A red PNG pixel at alpha 0, 128 and 255 over a white scene.
  Picture png;
  png.width = 3, png.height = 1, png.form = PixelForm::kAlpha32;
  // Four bytes per pixel: blue, green, red, then alpha. These pixels are 255 away from the key in
  // blue, so the key leaves them opaque and only their own alpha blends them over the white.
  png.pixels = {0, 0, 255, 0, 0, 0, 255, 128, 0, 0, 255, 255};
  std::optional<Subject> subject = SubjectFromPicture(std::move(png));
  ASSERT_TRUE(subject->alpha);
  CompositeOptions options;
  options.rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"));
  const auto result = CompositeOverScene(std::move(*subject), SolidCanvas(3, 1, {255, 255, 255}), options);
  EXPECT_EQ(PixelOf(result->picture, 0, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(PixelOf(result->picture, 1, 0), (Bgr{127, 127, 255}));  // (255 * 127) / 255
  EXPECT_EQ(PixelOf(result->picture, 2, 0), (Bgr{0, 0, 255}));
}

TEST(CutOut, WritesTheOpacityAsAlphaAndTheMaskAlongside) {
  Subject subject = testing::OpaqueSubject(2, 1, [](int x, int) { return x ? Bgr{1, 2, 3} : Bgr{255, 0, 0}; });
  CompositeOptions options;
  options.rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"));
  options.want_mask = true;
  // The keyed-out pixel keeps its colour with alpha 0, and the mask repeats each pixel's opacity.
  const auto result = CutOut(std::move(subject), options);
  ASSERT_EQ(result->picture.channels, 4);
  EXPECT_EQ(std::vector<int>(result->picture.bytes.begin(), result->picture.bytes.end()),
            (std::vector<int>{255, 0, 0, 0, 1, 2, 3, 255}));
  EXPECT_EQ(std::vector<int>(result->mask->bytes.begin(), result->mask->bytes.end()), (std::vector<int>{0, 255}));
}

}  // namespace
}  // namespace quorlin
