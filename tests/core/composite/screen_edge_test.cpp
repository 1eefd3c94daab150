// The screen keyer's second look at soft edges next to a solid subject: a
// subject whose hue lies far from the screen's (red over blue) must come
// out with its true opacity along a soft edge and no screen colour left,
// while solid subjects stay solid and open screen stays clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "composite_test_support.h"
#include "core/composite/screen_key.h"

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
    EXPECT_LT(error / pixels, 7.0);
    // Nearly opaque pixels that colour difference called opaque stay so
    // unless they lie clearly off the subject's colour: within some 5 % of
    // opaque the projection cannot tell the edge from noise.
    EXPECT_LE(worst, 24);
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

}  // namespace
}  // namespace quorlin
