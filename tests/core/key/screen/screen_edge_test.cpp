// The screen keyer's second look at soft edges next to a solid subject: a
// subject whose hue lies far from the screen's (red over blue) must come
// out with its true opacity along a soft edge and no screen colour left,
// while solid subjects stay solid and open screen stays clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/key/screen/screen_edge_projection.h"
#include "core/key/screen/screen_key.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;
using testing::PixelOf;

constexpr int kSide = 160;
constexpr double kSolidRadius = 40;
constexpr double kRamp = 6;  // pixels from opaque to clear

// A blue screen lit a little unevenly.
Bgr BlueScreen(int x, int y) { return {190 + 20 * x / kSide, 60 + 6 * y / kSide, 40 + 4 * x / kSide}; }

// The true opacity of a disc in the middle whose edge fades linearly.
double DiscAlpha(int x, int y) {
  const double r = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
  return std::clamp((kSolidRadius + kRamp - r) / kRamp, 0.0, 1.0);
}

// The disc in `colour` over the blue screen, a·F + (1 - a)·B rounded, with
// noise of up to ±`noise` levels.
Subject DiscOverBlue(Bgr colour, double (*alpha)(int, int), int noise) {
  testing::Noise random(5);
  return testing::OpaqueSubject(kSide, kSide, [&](int x, int y) {
    const double a = alpha(x, y);
    const Bgr b = BlueScreen(x, y);
    const auto mix = [&](int f, int s) {
      const int n = noise > 0 ? static_cast<int>(random.Next() % (2 * noise + 1)) - noise : 0;
      return std::clamp(static_cast<int>(std::lround(a * f + (1 - a) * s)) + n, 0, 255);
    };
    return Bgr{mix(colour.b, b.b), mix(colour.g, b.g), mix(colour.r, b.r)};
  });
}

std::optional<CompositeResult> CutOut(const Subject& subject) {
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  if (!plan.ready()) return std::nullopt;
  return ScreenKeyCutOut(Subject(subject), plan, true);
}

TEST(ScreenEdge, ARedEdgeOverBlueTakesItsTrueOpacityAndNoPurple) {
  // Colour difference reads this ramp about twice as opaque as it is, and
  // fully opaque over most of it.
  for (const int noise : {0, 2}) {
    SCOPED_TRACE(noise);
    const Subject subject = DiscOverBlue(Bgr{40, 50, 220}, DiscAlpha, noise);
    const auto cut = CutOut(subject);
    ASSERT_TRUE(cut);
    double error = 0;
    int pixels = 0, worst = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const double truth = DiscAlpha(x, y);
        const int a = cut->mask->Row(y)[x];
        const Bgr f = PixelOf(cut->picture, x, y);
        if (a > 0) {
          EXPECT_LE(f.b, std::max(f.g, f.r) + 1) << x << ", " << y << " keeps the screen's blue";
        }
        if (truth <= 0 || truth >= 1) continue;
        const int off = std::abs(a - static_cast<int>(std::lround(255 * truth)));
        error += off, ++pixels, worst = std::max(worst, off);
      }
    }
    ASSERT_GT(pixels, 1000);
    // Colour difference alone is off by some 60 levels on average here.
    // (The refit to the brightness that follows follows the noise a
    // little along this ramp: some 6.6 levels without it, 7.7 with it. Its
    // squares are fitted against the brightness blurred as JPEG blurs
    // colour, and this picture's colour was never blurred. And this red
    // is only some 27 levels brighter than the blue screen, so the ramp's
    // faintest pixels, below a twelfth, lie within the few levels of the
    // screen's brightness where a faint reading is taken for JPEG's colour
    // bleeding over the screen, and cleared: with noise, nearly a level
    // more.)
    EXPECT_LT(error / pixels, 9);
    // Nearly opaque pixels that colour difference called opaque stay so
    // when they project within 10 % of the subject (screen light on it
    // looks the same as that much transparency), a little more since the
    // subject's colour is a mean over a core that still holds some ramp.
    EXPECT_LE(worst, 40);
  }
}

TEST(ScreenEdge, SolidSubjectsStaySolidAndOpenScreenClear) {
  // Hard edges (anti-aliased by one pixel) in colours near and far from
  // the screen's hue, with noise: the pixels next to the outline are
  // looked at again, and noise must not make them see-through.
  const auto hard = [](int x, int y) {
    return std::clamp(kSolidRadius + 0.5 - std::hypot(x - kSide / 2.0, y - kSide / 2.0), 0.0, 1.0);
  };
  for (const Bgr colour : {Bgr{128, 128, 128}, Bgr{40, 50, 220}, Bgr{200, 200, 200}, Bgr{30, 30, 30}}) {
    SCOPED_TRACE(::testing::Message() << colour.b << " " << colour.g << " " << colour.r);
    const auto cut = CutOut(DiscOverBlue(colour, hard, 3));
    ASSERT_TRUE(cut);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (hard(x, y) >= 1 && hard(x + 1, y) + hard(x - 1, y) + hard(x, y + 1) + hard(x, y - 1) >= 4) {
          ASSERT_EQ(cut->mask->Row(y)[x], 255) << x << ", " << y;
        }
  }
  // Open screen alone has no subject to project on: it stays clear.
  const auto cut = CutOut(DiscOverBlue(Bgr{0, 0, 0}, [](int, int) { return 0.0; }, 0));
  ASSERT_TRUE(cut);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(cut->mask->Row(y)[x], 0) << x << ", " << y;
}

TEST(ScreenEdge, NarrowPicturesKeepTheirEdgesInside) {
  // A red half, a soft edge 4 pixels wide and a blue half, across and down
  // pictures narrower and shorter than the squares the stage reads.
  struct Case {
    int width, height;
    bool across;  // the edge runs down the picture (red on the left)
  };
  for (const Case c : {Case{40, 1, true}, Case{40, 2, true}, Case{40, 3, true}, Case{1, 40, false},
                       Case{3, 40, false}, Case{33, 40, true}, Case{97, 5, true}, Case{6, 130, false}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    testing::Noise random(1);
    const int length = c.across ? c.width : c.height;
    const auto alpha = [&](int x, int y) {
      const int t = c.across ? x : y;
      return std::clamp((length / 2 + 2 - t) / 4.0, 0.0, 1.0);
    };
    const Subject subject = testing::OpaqueSubject(c.width, c.height, [&](int x, int y) {
      const double a = alpha(x, y);
      const auto mix = [&](int f, int s) { return static_cast<int>(std::lround(a * f + (1 - a) * s)); };
      return Bgr{mix(40, 200), mix(50, 60), mix(220, 40)};
    });
    ScreenKeySettings settings;
    settings.key = 0xC83C28;  // blue 200, green 60, red 40
    const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
    ASSERT_TRUE(plan.ready());
    const auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->mask->Row(0)[0], 255);
    EXPECT_EQ(cut->mask->Row(c.height - 1)[c.width - 1], 0);
    // One or two pixels across there is no core (its outermost ring is
    // not), so nothing to project on: colour difference's opacity stays.
    if (std::min(c.width, c.height) < 3) continue;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        EXPECT_NEAR(cut->mask->Row(y)[x], 255 * alpha(x, y), 60) << x << ", " << y;
  }
}

TEST(ScreenEdge, TurnedOffColourDifferenceAloneDecides) {
  const Subject subject = DiscOverBlue(Bgr{40, 50, 220}, DiscAlpha, 0);
  ScreenKeySettings settings;
  settings.refine_edges = false;
  const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
  ASSERT_TRUE(plan.ready());
  const auto plain = ScreenKeyCutOut(Subject(subject), plan, true);
  const auto refined = CutOut(subject);
  ASSERT_TRUE(plain && refined);
  double error = 0;
  int pixels = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double truth = DiscAlpha(x, y);
      if (truth > 0 && truth < 1) {
        error += std::abs(plain->mask->Row(y)[x] - 255 * truth), ++pixels;
      } else if (std::abs(std::hypot(x - kSide / 2.0, y - kSide / 2.0) - kSolidRadius - kRamp / 2) > 20) {
        // Away from the edge the second look changes nothing anyway.
        ASSERT_EQ(plain->mask->Row(y)[x], refined->mask->Row(y)[x]) << x << ", " << y;
      }
    }
  }
  // The red edge over blue reads far too opaque, as colour difference has it.
  EXPECT_GT(error / pixels, 40.0);
}

TEST(ScreenEdge, ThePixelsFarthestOffTheLineFadeBackToTheKeysOpacity) {
  // The stage alone, fed the key's opacities: a solid red left half (its
  // colour F), open blue screen B on the right, and one pixel per row in
  // front of the screen at a chosen place along the line from B to F and
  // distance r off it (in |F - B|). Within 0.3 the pixel takes its
  // projection, from there to 0.6 its change fades out linearly with r,
  // beyond 0.6 it keeps the key's opacity; an opaque one that projects at
  // 0.9 or more stays opaque and is only listed, with the opacity its
  // colour is unmixed at.
  constexpr int kWidth = 48, kHeight = 24, kX = 25;
  const Bgr f{40, 50, 220}, b{200, 60, 40};
  const double d[3] = {f.b - b.b + 0.0, f.g - b.g + 0.0, f.r - b.r + 0.0};
  const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Two directions square to F - B, to move a pixel off the line.
  const int across[2][3] = {{9, 0, 8}, {0, 18, 1}};
  struct Case {
    double along;
    int off0, off1;  // steps in the two directions off the line
    int key;
  };
  const std::vector<Case> cases = {
      {0.5, 0, 0, 200},   {0.5, 0, 3, 200},   // r 0, 0.22: the projection
      {0.5, 0, 6, 200},   {0.5, 0, 7, 200},   // r 0.45, 0.52: between
      {0.5, 1, 8, 200},   {0.5, 0, 9, 200},   // r 0.60 (just beyond), 0.67: the key's
      {0.8, 1, 0, 255},   {0.8, 0, 6, 255},   // opaque, projecting at 0.8: moves
      {0.95, 1, 0, 255},  {0.95, 0, 6, 255},  // at 0.95: stays opaque, listed
      {0.95, 0, 9, 255},                      // too far off the line: not listed
  };
  std::vector<Bgr> pixels(kWidth * kHeight);
  std::vector<std::uint8_t> keys(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      pixels[y * kWidth + x] = x < kWidth / 2 ? f : b;
      keys[y * kWidth + x] = x < kWidth / 2 ? 255 : 0;
    }
  const int first_row = 2;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    int value[3];
    const int base[3] = {b.b, b.g, b.r};
    for (int ch = 0; ch < 3; ++ch)
      value[ch] = static_cast<int>(std::lround(base[ch] + c.along * d[ch] + c.off0 * across[0][ch] +
                                               c.off1 * across[1][ch]));
    pixels[(first_row + i) * kWidth + kX] = Bgr{value[0], value[1], value[2]};
    keys[(first_row + i) * kWidth + kX] = static_cast<std::uint8_t>(c.key);
  }
  const Subject subject = testing::OpaqueSubject(kWidth, kHeight, [&](int x, int y) { return pixels[y * kWidth + x]; });
  std::vector<std::int32_t> screen(3 * kWidth);
  for (int x = 0; x < kWidth; ++x) screen[3 * x] = 16 * b.b, screen[3 * x + 1] = 16 * b.g, screen[3 * x + 2] = 16 * b.r;

  EdgeProjection edges(subject.bgr);
  std::vector<std::uint8_t> opacity(kWidth);
  for (int y = 0, ahead = 0; y < kHeight; ++y) {
    for (; ahead < edges.KeyRowsNeeded(y); ++ahead) {
      std::copy_n(keys.begin() + ahead * kWidth, kWidth, edges.KeyRow(ahead));
      edges.KeyRowDone(ahead);
    }
    edges.Row(y, screen.data(), opacity.data());
    const int i = y - first_row;
    if (i < 0 || i >= static_cast<int>(cases.size())) {
      EXPECT_TRUE(edges.RowScreenLight().empty()) << y;
      continue;
    }
    const Case& c = cases[static_cast<std::size_t>(i)];
    SCOPED_TRACE(::testing::Message() << "along " << c.along << ", off " << c.off0 << " " << c.off1);
    // What the rule gives, from the pixel as stored.
    const Bgr in = pixels[y * kWidth + kX];
    const double o[3] = {in.b - b.b + 0.0, in.g - b.g + 0.0, in.r - b.r + 0.0};
    const double a = std::clamp((o[0] * d[0] + o[1] * d[1] + o[2] * d[2]) / length2, 0.0, 1.0);
    double off2 = 0;
    for (int ch = 0; ch < 3; ++ch) off2 += (o[ch] - a * d[ch]) * (o[ch] - a * d[ch]);
    const double r = std::sqrt(off2 / length2);
    const double weight = std::clamp((0.6 - r) / 0.3, 0.0, 1.0);
    const double expected = c.key + weight * (255 * a - c.key);
    const bool listed = c.key == 255 && a >= 0.9 && r < 0.6;
    const std::vector<EdgeProjection::ScreenLight>& light = edges.RowScreenLight();
    if (listed) {
      EXPECT_EQ(opacity[kX], 255);
      ASSERT_EQ(light.size(), 1u);
      EXPECT_EQ(light[0].x, kX);
      EXPECT_NEAR(light[0].opacity, expected, 1.0);
      EXPECT_LT(light[0].opacity, 255);
    } else {
      EXPECT_TRUE(light.empty());
      EXPECT_NEAR(opacity[kX], expected, 1.0) << "r " << r;
      if (r >= 0.3 && r < 0.6) {
        EXPECT_GT(opacity[kX], std::lround(255 * a));
        EXPECT_LT(opacity[kX], c.key);
      }
      if (r >= 0.6) {
        EXPECT_EQ(opacity[kX], c.key);
      }
    }
  }
}

TEST(ScreenEdge, AScreenLitRimStaysOpaqueWithTheSubjectsOwnColour) {
  // A red disc whose outermost 3 pixels, up to its hard edge, hold 5 % of
  // the blue screen's light: colour difference calls the rim opaque, and
  // so it stays, but the blue it holds is taken out of its colour.
  const Bgr red{40, 50, 220};
  const auto rim = [](int x, int y) {
    const double r = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
    if (r < kSolidRadius - 3) return 1.0;
    return 0.95 * std::clamp(kSolidRadius + 0.5 - r, 0.0, 1.0);
  };
  const auto cut = CutOut(DiscOverBlue(red, rim, 0));
  ASSERT_TRUE(cut);
  int seen = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double r = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
      if (r < kSolidRadius - 2.5 || r > kSolidRadius - 0.5) continue;
      ++seen;
      ASSERT_EQ(cut->mask->Row(y)[x], 255) << x << ", " << y;
      // As observed it is some 8 levels bluer and 9 less red.
      const Bgr colour = PixelOf(cut->picture, x, y);
      EXPECT_NEAR(colour.b, red.b, 3) << x << ", " << y;
      EXPECT_NEAR(colour.r, red.r, 3) << x << ", " << y;
    }
  EXPECT_GT(seen, 300);
}

}  // namespace
}  // namespace quorlin
