// The screen keyer: synthetic pictures made as a·F + (1 - a)·B over a known,
// uneven screen, so the opacity and the subject's colour it should recover
// are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "core/key/screen/screen_colour.h"
#include "core/key/screen/screen_key.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;
using testing::PixelOf;

// What a synthetic picture shows at a pixel: the subject's opacity (0..1)
// and colour there.
struct Cover {
  double alpha = 0;
  Bgr colour{0, 0, 0};
};
using CoverFunction = std::function<Cover(int x, int y)>;

// A green screen whose light changes across the picture: green 160 on the
// left to 190 on the right, blue and red rising a little from top to bottom.
Bgr GreenScreen(int x, int y, int width, int height) {
  return {60 + 8 * y / height, 160 + 30 * x / width, 70 + 6 * y / height};
}

// The picture a·F + (1 - a)·B, rounded, plus noise of up to ±`noise`.
Subject Photograph(int width, int height, const CoverFunction& cover, int noise = 0) {
  testing::Noise random(7);
  return testing::OpaqueSubject(width, height, [&](int x, int y) {
    const Cover c = cover(x, y);
    const Bgr b = GreenScreen(x, y, width, height);
    const auto mix = [&](int f, int s) {
      const int n = noise > 0 ? static_cast<int>(random.Next() % (2 * noise + 1)) - noise : 0;
      return std::clamp(static_cast<int>(std::lround(c.alpha * f + (1 - c.alpha) * s)) + n, 0, 255);
    };
    return Bgr{mix(c.colour.b, b.b), mix(c.colour.g, b.g), mix(c.colour.r, b.r)};
  });
}

Image SolidCanvas(int width, int height, Bgr colour) {
  Image canvas = *NewImage(width, height, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = canvas.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(colour.b), p[1] = static_cast<std::uint8_t>(colour.g),
      p[2] = static_cast<std::uint8_t>(colour.r);
    }
  return canvas;
}

int Alpha(const Image& bgra, int x, int y) { return bgra.Row(y)[4 * x + 3]; }

constexpr Bgr kScene{200, 100, 20};
constexpr Bgr kSubject{40, 70, 190};  // red and dark: nothing of the screen

// A subject colour whose green equals its larger other channel: colour
// difference reads its mixes with the screen exactly. (A colour further
// from the screen, such as kSubject, reads as more opaque than it is when
// mixed: the difference grows faster than the opacity.)
constexpr Bgr kNeutral{90, 140, 140};

// A band of four opacities (1/4, 1/2, 3/4, 1) across the middle of a
// 128 x 96 picture; screen all around it.
Cover Steps(int x, int y) {
  if (y < 32 || y >= 64 || x < 32 || x >= 96) return {};
  return {0.25 * (1 + (x - 32) / 16), kNeutral};
}

TEST(ScreenKey, UnmixingRecoversOpacityAndTheSubjectsColour) {
  ScreenKeySettings settings;
  settings.clip_low = 0;
  settings.clip_high = 1000;
  settings.spill = 0;
  // The unmixing alone: the edge stage would take the 0.75 step, flat and
  // with an outline harder than any photograph's right beside clear
  // screen, for a solid subject with the screen's light on it.
  settings.refine_edges = false;
  const ScreenKeyPlan plan = PlanScreenKey(Photograph(128, 96, Steps), settings);
  ASSERT_TRUE(plan.ready());

  auto cut = ScreenKeyCutOut(Photograph(128, 96, Steps), plan, false);
  auto over = ScreenKeyOverScene(Photograph(128, 96, Steps), SolidCanvas(128, 96, kScene), plan, false);
  ASSERT_TRUE(cut && over);
  for (int y = 36; y < 60; y += 4) {
    for (int x = 36; x < 96; x += 4) {
      const Cover truth = Steps(x, y);
      SCOPED_TRACE(::testing::Message() << "x " << x << ", y " << y << ", alpha " << truth.alpha);
      EXPECT_NEAR(Alpha(cut->picture, x, y), 255 * truth.alpha, 4);
      const Bgr f = PixelOf(cut->picture, x, y);
      // The colour is the screen's share taken out: the less opaque the
      // pixel, the more the screen estimate's error weighs.
      const int tolerance = truth.alpha < 0.5 ? 8 : 3;
      EXPECT_NEAR(f.b, kNeutral.b, tolerance);
      EXPECT_NEAR(f.g, kNeutral.g, tolerance);
      EXPECT_NEAR(f.r, kNeutral.r, tolerance);
      const Bgr o = PixelOf(over->picture, x, y);
      const auto mixed = [&](int f_c, int s_c) { return truth.alpha * f_c + (1 - truth.alpha) * s_c; };
      EXPECT_NEAR(o.b, mixed(kNeutral.b, kScene.b), 3);
      EXPECT_NEAR(o.g, mixed(kNeutral.g, kScene.g), 3);
      EXPECT_NEAR(o.r, mixed(kNeutral.r, kScene.r), 3);
    }
  }
}

TEST(ScreenKey, ByDefaultAVeilKeepsItsOpacityAndASubjectTingedByTheScreenIsSolid) {
  // The steps of opacity 1/4, 1/2, 3/4 and 1 again, over a noisy screen,
  // and below them a solid subject whose green stands 4 levels above its
  // red: colour difference reads it as 0.92 to 0.99 opaque with the noise.
  constexpr Bgr kTinged{90, 144, 140};
  const auto cover = [&](int x, int y) {
    if (y >= 64 && y < 80 && x >= 32 && x < 96) return Cover{1, kTinged};
    return Steps(x, y);
  };
  const Subject subject = Photograph(128, 96, cover, 2);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut);
  // The mean opacity in the middle of each step, away from where the steps
  // meet. The 0.75 step is flat, its outline harder than a photograph's
  // right beside clear screen and the solid step: the edge stage takes
  // the part of it farthest from the half-transparent step for a solid
  // subject lit by the screen, which lifts its mean by some 7 levels.
  for (int step = 0; step < 4; ++step) {
    double sum = 0;
    for (int y = 40; y < 56; ++y)
      for (int x = 36 + 16 * step; x < 44 + 16 * step; ++x) sum += cut->mask->Row(y)[x];
    EXPECT_NEAR(sum / (16 * 8), 255 * 0.25 * (step + 1), step == 2 ? 10 : 4) << "step " << step;
  }
  for (int y = 68; y < 76; ++y)
    for (int x = 36; x < 92; ++x) ASSERT_EQ(cut->mask->Row(y)[x], 255) << x << ", " << y;
}

TEST(ScreenKey, AVeilReadAsSolidLosesTheScreenShowingThroughASubjectsOwnTintKeepsIt) {
  // On the left a pale veil at 70 % whose red outweighs its green, so the
  // mix's green stands only about 7 levels above its red: colour
  // difference reads it as 0.93 and makes it solid. On the right a solid
  // subject whose own green stands 4 levels above its red (0.96).
  constexpr Bgr kPaleVeil{170, 184, 215}, kTinged{90, 144, 140};
  const auto cover = [&](int x, int y) {
    if (y < 16 || y >= 176) return Cover{};
    if (x >= 16 && x < 176) return Cover{0.7, kPaleVeil};
    if (x >= 208 && x < 368) return Cover{1, kTinged};
    return Cover{};
  };
  const Subject subject = Photograph(384, 192, cover);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut);
  // The middles, far from open screen, where the despill of the screen's
  // light on edges does not reach.
  for (int y = 80; y < 112; ++y) {
    for (int x = 80; x < 112; ++x) {
      ASSERT_EQ(cut->mask->Row(y)[x], 255) << x << ", " << y;
      const std::uint8_t* p = cut->picture.Row(y) + 4 * x;
      ASSERT_LE(p[1], std::max(p[0], p[2])) << x << ", " << y;
    }
    for (int x = 272; x < 304; ++x) {
      ASSERT_EQ(cut->mask->Row(y)[x], 255) << x << ", " << y;
      const std::uint8_t* p = cut->picture.Row(y) + 4 * x;
      ASSERT_EQ((Bgr{p[0], p[1], p[2]}), PixelOf(subject.bgr, x, y)) << x << ", " << y;
    }
  }
}

TEST(ScreenKey, CleanScreenIsTheSceneExactlyAndASubjectWithoutScreenColourIsItself) {
  const auto cover = [](int x, int y) { return x >= 40 && x < 80 && y >= 30 && y < 60 ? Cover{1, kSubject} : Cover{}; };
  Subject subject = Photograph(120, 90, cover);
  const Subject original = subject;
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto over = ScreenKeyOverScene(std::move(subject), SolidCanvas(120, 90, kScene), plan, true);
  ASSERT_TRUE(over);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const int a = over->mask->Row(y)[x];
      if (cover(x, y).alpha == 1) {
        ASSERT_EQ(a, 255) << x << ", " << y;
        ASSERT_EQ(PixelOf(over->picture, x, y), PixelOf(original.bgr, x, y)) << x << ", " << y;
      } else {
        ASSERT_EQ(a, 0) << x << ", " << y;
        ASSERT_EQ(PixelOf(over->picture, x, y), kScene) << x << ", " << y;
      }
    }
  }
}

TEST(ScreenKey, FindsKeyAndClipsOnAnUnevenNoisyScreen) {
  // A disc that covers much of the border, on a screen with noise.
  const auto cover = [](int x, int y) {
    const int dx = x - 100, dy = y - 75;
    return dx * dx + dy * dy < 85 * 85 ? Cover{1, Bgr{90, 120, 150}} : Cover{};
  };
  const Subject subject = Photograph(200, 150, cover, 4);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  const ScreenKeyReport& report = plan.report();
  EXPECT_TRUE(report.key_found);
  EXPECT_TRUE(report.clips_found);
  EXPECT_TRUE(report.screen_seen);
  // The border's screen: green 160..190 around a median near 175, blue and
  // red near their middle.
  const ScreenColour key = MakeScreenColour((report.key >> 16) & 0xFF, (report.key >> 8) & 0xFF, report.key & 0xFF);
  EXPECT_EQ(key.dominant, 1);
  EXPECT_NEAR(key.bgr[1], 175, 4);
  EXPECT_NEAR(key.bgr[0], 64, 3);
  EXPECT_NEAR(key.bgr[2], 73, 3);
  // The low clip reaches as far as the noise (about ±4 levels in each
  // channel, up to 8 levels of an excess of about 100), the high one sits
  // at 0.9.
  EXPECT_GE(report.clip_low, 60);
  EXPECT_LE(report.clip_low, 100);
  EXPECT_EQ(report.clip_high, 900);

  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut);
  int screen_not_clear = 0, screen_most = 0, subject_not_opaque = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const int dx = x - 100, dy = y - 75;
      const int a = cut->mask->Row(y)[x];
      if (dx * dx + dy * dy > 88 * 88) {
        screen_not_clear += a != 0;
        screen_most = std::max(screen_most, a);
      }
      if (dx * dx + dy * dy < 82 * 82) subject_not_opaque += a != 255;
    }
  }
  // Every pixel of the screen's 7000 is clear, the noisiest too.
  EXPECT_EQ(screen_not_clear, 0);
  EXPECT_EQ(screen_most, 0);
  EXPECT_EQ(subject_not_opaque, 0);
}

// Gaussian noise of `sigma` levels, added to each channel of `subject`.
void AddGaussianNoise(Subject& subject, double sigma, std::uint32_t seed) {
  testing::Noise random(seed);
  for (std::int32_t y = 0; y < subject.bgr.height; ++y) {
    std::uint8_t* row = subject.bgr.Row(y);
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(subject.bgr.width); ++i) {
      // The sum of twelve uniform draws, less its mean: a deviation of 1.
      double sum = -6;
      for (int k = 0; k < 12; ++k) sum += (random.Next() % 65536) / 65536.0;
      row[i] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(row[i] + sigma * sum), 0, 255));
    }
  }
}

TEST(ScreenKey, ScreenNoiseIsExactlyClearAroundSoftAndSolidSubjects) {
  // A solid disc, a veil at 30 % and a strip of faint smoke at 12 % over
  // a screen with noise of deviation 3 in each channel: every pixel of
  // open screen keys to exactly 0, one by one, while the soft subjects
  // keep their opacity.
  const auto cover = [](int x, int y) {
    if (std::hypot(x - 80.0, y - 90.0) < 40) return Cover{1, kSubject};
    if (x >= 150 && x < 230 && y >= 50 && y < 130) return Cover{0.3, kNeutral};
    if (x >= 260 && x < 300 && y >= 30 && y < 150) return Cover{0.12, Bgr{210, 210, 210}};
    return Cover{};
  };
  Subject subject = Photograph(340, 180, cover);
  AddGaussianNoise(subject, 3, 11);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut);
  int screen_pixels = 0, screen_not_clear = 0;
  double veil = 0, smoke = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 340; ++x) {
      const int a = cut->mask->Row(y)[x];
      const bool near_subject = std::hypot(x - 80.0, y - 90.0) < 44 || (x >= 146 && x < 234 && y >= 46 && y < 134) ||
                                (x >= 256 && x < 304 && y >= 26 && y < 154);
      if (!near_subject) ++screen_pixels, screen_not_clear += a != 0;
      if (x >= 160 && x < 220 && y >= 60 && y < 120) veil += a;
      if (x >= 266 && x < 294 && y >= 40 && y < 140) smoke += a;
    }
  }
  ASSERT_GT(screen_pixels, 40000);
  EXPECT_EQ(screen_not_clear, 0);
  EXPECT_NEAR(veil / (60 * 60), 0.3 * 255, 6);
  EXPECT_NEAR(smoke / (28 * 100), 0.12 * 255, 6);
}

// A product standing on the screen in its shadow: the screen darkened by
// `depth` (to 60 % of its light at 0.4) in a band under and beside it,
// fading to nothing 30 pixels further down.
CoverFunction ProductInShadow(double depth) {
  return [depth](int x, int y) {
    if (x >= 120 && x < 200 && y >= 40 && y < 130) return Cover{1, kSubject};
    if (x < 40 || x >= 280 || y < 130) return Cover{};
    return Cover{y < 160 ? depth : std::max(0.0, depth * (190 - y) / 30.0), Bgr{0, 0, 0}};
  };
}

TEST(ScreenKey, AShadowKeptIsBlackAtItsDarkeningAndARemovedOneIsClear) {
  const Subject subject = Photograph(320, 200, ProductInShadow(0.4), 2);
  ScreenKeySettings keep;
  keep.keep_shadow = true;
  const ScreenKeyPlan plan = PlanScreenKey(subject, keep);
  ASSERT_TRUE(plan.ready());
  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut && cut->shadow);
  // Beside the product, in the band's flat part: black at 0.4, none of it
  // in the mask, all of it in the shadow's plane.
  double sum = 0;
  int count = 0;
  for (int y = 136; y < 156; ++y) {
    for (const int x : {60, 80, 100, 220, 240, 260}) {
      const std::uint8_t* p = cut->picture.Row(y) + 4 * x;
      ASSERT_EQ((Bgr{p[0], p[1], p[2]}), (Bgr{0, 0, 0})) << x << ", " << y;
      EXPECT_EQ(cut->mask->Row(y)[x], 0) << x << ", " << y;
      EXPECT_EQ(cut->shadow->Row(y)[x], p[3]) << x << ", " << y;
      sum += p[3], ++count;
    }
  }
  EXPECT_NEAR(sum / count, 0.4 * 255, 8);
  // Right under the product's base the shadow is as dark as beside it: no
  // lighter gap along the contact line.
  for (int y = 130; y < 134; ++y) {
    double row = 0;
    for (int x = 130; x < 190; ++x) row += cut->picture.Row(y)[4 * x + 3];
    EXPECT_GT(row / 60, 0.4 * 255 - 16) << "row " << y;
  }
  // The product is solid and no shadow; open screen is clear.
  for (int y = 60; y < 110; y += 7) {
    for (int x = 140; x < 180; x += 7) {
      EXPECT_EQ(cut->mask->Row(y)[x], 255);
      EXPECT_EQ(cut->shadow->Row(y)[x], 0);
    }
  }
  for (int x = 0; x < 320; x += 5) EXPECT_EQ(Alpha(cut->picture, x, 10), 0);

  // At half strength, half as dark; over a scene, the scene darkened.
  keep.shadow_strength = 50;
  const ScreenKeyPlan half = PlanScreenKey(subject, keep);
  auto half_cut = ScreenKeyCutOut(Subject(subject), half, false);
  auto over = ScreenKeyOverScene(Subject(subject), SolidCanvas(320, 200, kScene), half, false);
  ASSERT_TRUE(half_cut && half_cut->shadow && over && over->shadow);
  for (int y = 140; y < 150; y += 3) {
    const int full = Alpha(cut->picture, 80, y);
    EXPECT_EQ(Alpha(half_cut->picture, 80, y), (full * 50 + 50) / 100);
    const Bgr o = PixelOf(over->picture, 80, y);
    const int a = over->shadow->Row(y)[80];
    EXPECT_NEAR(a, full / 2.0, 1);
    EXPECT_EQ(o.b, (kScene.b * (255 - a) + 127) / 255) << y;
    EXPECT_EQ(o.r, (kScene.r * (255 - a) + 127) / 255) << y;
  }

  // Removed (the default), the clean screen's estimate takes a shadow down
  // to 60 % of the light for the screen's own light, as a fold or a
  // fall-off of the light: the band's flat part is keyed clear, and no
  // plane comes.
  const Subject lighter = Photograph(320, 200, ProductInShadow(0.25), 2);
  const ScreenKeyPlan removed = PlanScreenKey(lighter, {});
  auto gone = ScreenKeyCutOut(Subject(lighter), removed, true);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->shadow);
  for (int y = 136; y < 156; ++y)
    for (const int x : {60, 80, 100, 220, 240, 260}) EXPECT_EQ(Alpha(gone->picture, x, y), 0) << x << ", " << y;
}

TEST(ScreenKey, ReflectionsOfTheScreenAreTakenOffAGlossySubject) {
  // A glossy disc that reflects the screen: its colour mixes in 30 % of
  // the screen's everywhere inside its hard outline. Colour difference
  // reads that as 0.7 opaque (exactly, for a colour without excess of the
  // screen's channel); with reflections it is solid, with its own colour.
  const auto glossy = [](int x, int y) {
    const double r = std::hypot(x - 120.0, y - 90.0);
    if (r >= 60) return Cover{};
    const Bgr screen = GreenScreen(x, y, 240, 180);
    const auto mix = [](int f, int s) { return static_cast<int>(std::lround(0.7 * f + 0.3 * s)); };
    return Cover{std::clamp(60.5 - r, 0.0, 1.0), Bgr{mix(kNeutral.b, screen.b), mix(kNeutral.g, screen.g),
                                                       mix(kNeutral.r, screen.r)}};
  };
  const Subject subject = Photograph(240, 180, glossy, 2);
  const auto inside = [](int x, int y) { return std::hypot(x - 120.0, y - 90.0) < 52; };
  const ScreenKeyPlan plain = PlanScreenKey(subject, {});
  ScreenKeySettings settings;
  settings.reflections = true;
  const ScreenKeyPlan solid = PlanScreenKey(subject, settings);
  auto read = ScreenKeyCutOut(Subject(subject), plain, false);
  auto taken = ScreenKeyCutOut(Subject(subject), solid, false);
  ASSERT_TRUE(read && taken);
  double plain_sum = 0;
  int count = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 240; ++x) {
      if (!inside(x, y)) continue;
      plain_sum += Alpha(read->picture, x, y), ++count;
      ASSERT_EQ(Alpha(taken->picture, x, y), 255) << x << ", " << y;
      const Bgr f = PixelOf(taken->picture, x, y);
      ASSERT_NEAR(f.b, kNeutral.b, 8) << x << ", " << y;
      ASSERT_NEAR(f.g, kNeutral.g, 8) << x << ", " << y;
      ASSERT_NEAR(f.r, kNeutral.r, 8) << x << ", " << y;
    }
  }
  EXPECT_LT(plain_sum / count, 0.8 * 255) << "without, the reflection reads as see-through";
  // Open screen stays clear.
  for (int x = 0; x < 240; x += 3) EXPECT_EQ(Alpha(taken->picture, x, 5), 0);
}

TEST(ScreenKey, GlassBesideAnOpaqueLabelKeepsItsOwnOpacity) {
  // A pane of clear glass, 0.3 opaque, with an opaque red label on it:
  // next to the label the glass is not a mix of the label and the screen.
  const auto bottle = [](int x, int y) {
    if (x >= 110 && x < 150 && y >= 60 && y < 120) return Cover{1, kSubject};
    if (x >= 40 && x < 220 && y >= 30 && y < 150) return Cover{0.3, kNeutral};
    return Cover{};
  };
  const Subject subject = Photograph(260, 180, bottle, 2);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
  ASSERT_TRUE(cut);
  double beside = 0;
  int count = 0;
  for (int y = 64; y < 116; ++y) {
    for (int x = 98; x < 108; ++x) beside += cut->mask->Row(y)[x], ++count;
    for (int x = 152; x < 162; ++x) beside += cut->mask->Row(y)[x], ++count;
  }
  EXPECT_NEAR(beside / count, 0.3 * 255, 5);
}

TEST(ScreenKey, ASolidSubjectLitByTheScreenAtItsEdgeStaysSolid) {
  // A pale disc that throws back the screen's light at its edge: 35 or
  // 45 % of the screen's colour in its rim, fading to none 20 pixels
  // inside. Colour difference reads the rim from 0.65 (or 0.55) up to 0.9
  // opaque; behind a sharp outline it is solid. (Taken as solid only from
  // 0.7 up, the stronger rim left a tenth of the disc see-through.)
  constexpr Bgr kPale{200, 205, 210};
  for (const double rim : {0.35, 0.45}) {
    const auto lit = [&](int x, int y) {
      const double inside = 60 - std::hypot(x - 120.0, y - 90.0);
      if (inside <= -0.5) return Cover{};
      const Bgr screen = GreenScreen(x, y, 240, 180);
      const double m = rim * std::max(0.0, 1 - inside / 20);
      const auto mix = [m](int f, int s) { return static_cast<int>(std::lround((1 - m) * f + m * s)); };
      return Cover{std::clamp(inside + 0.5, 0.0, 1.0), Bgr{mix(kPale.b, screen.b), mix(kPale.g, screen.g),
                                                             mix(kPale.r, screen.r)}};
    };
    const Subject subject = Photograph(240, 180, lit, 2);
    auto cut = ScreenKeyCutOut(Subject(subject), PlanScreenKey(subject, {}), true);
    ASSERT_TRUE(cut);
    int see_through = 0, inside = 0;
    for (int y = 0; y < 180; ++y) {
      for (int x = 0; x < 240; ++x) {
        if (std::hypot(x - 120.0, y - 90.0) > 57) continue;
        ++inside;
        see_through += cut->mask->Row(y)[x] < 242;
      }
    }
    // A third of the disc was see-through before the edge stage kept such
    // pixels solid; what is left (some 3 %) lies where the screen's light
    // fades out, beyond the square that looks for the sharp outline.
    EXPECT_LT(see_through, inside / 20) << "rim " << rim << ": " << see_through << " of " << inside;
  }
}

TEST(ScreenKey, AGivenKeyFindsThePicturesOwnScreen) {
  // Pure green named as the key (the window's picker starts at pure blue),
  // over a real screen: green 160..190 with blue and red near 64 and 73.
  // The screen is measured from the picture, so it keys clear all over
  // but for its noise (a few pixels reach 16 levels); taken as it was
  // given, the screen would read about a tenth opaque.
  const auto cover = [](int x, int y) {
    const int dx = x - 100, dy = y - 75;
    return dx * dx + dy * dy < 40 * 40 ? Cover{1, kSubject} : Cover{};
  };
  const Subject subject = Photograph(200, 150, cover, 2);
  ScreenKeySettings settings;
  for (const ColourValue key : {ColourValue{0x00FF00}, ColourValue{0x40B048}}) {
    SCOPED_TRACE(key);
    settings.key = key;
    const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
    ASSERT_TRUE(plan.ready());
    EXPECT_FALSE(plan.report().key_found);
    EXPECT_EQ(plan.report().key, key);
    auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
    ASSERT_TRUE(cut);
    int screen_most = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x)
        if ((x - 100) * (x - 100) + (y - 75) * (y - 75) > 44 * 44) screen_most = std::max<int>(screen_most, cut->mask->Row(y)[x]);
    EXPECT_LT(screen_most, 20);
    EXPECT_EQ(cut->mask->Row(75)[100], 255);
  }
}

TEST(ScreenKey, FaintSmokeKeepsItsOpacityWhereOpenScreenStaysClear) {
  // Wisps of grey smoke, 10 % opaque, in stripes 4 pixels wide over the
  // middle of a noisy screen: few pixels there pass for clean screen, and
  // the keyer keys there with a lower clip than on open screen.
  constexpr double kSmoke = 0.10;
  const auto cover = [&](int x, int y) {
    const bool inside = x >= 64 && x < 192 && y >= 48 && y < 144;
    return inside && (x / 4) % 2 == 0 ? Cover{kSmoke, Bgr{200, 200, 200}} : Cover{};
  };
  const Subject subject = Photograph(256, 192, cover, 4);
  // The mean opacity of the smoke, two cells inside it (the clip changes
  // smoothly from cell to cell), and of open screen a cell away from it.
  // The smoke is measured over its stripes and the gaps between them: the
  // stripes stand out little from the screen in brightness, and where the
  // keyer refits the opacity to the brightness it moves some of theirs
  // into the gaps.
  const auto key = [&](const ScreenKeySettings& settings, double* smoke, double* open) {
    const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
    ASSERT_TRUE(plan.ready());
    auto cut = ScreenKeyCutOut(Subject(subject), plan, true);
    ASSERT_TRUE(cut);
    double smoke_sum = 0, open_sum = 0;
    int smoke_count = 0, open_count = 0;
    for (int y = 0; y < 192; ++y) {
      for (int x = 0; x < 256; ++x) {
        const int a = cut->mask->Row(y)[x];
        if (x >= 96 && x < 160 && y >= 80 && y < 112) smoke_sum += a, ++smoke_count;
        if (x < 32 || x >= 224 || y < 16 || y >= 176) open_sum += a, ++open_count;
      }
    }
    *smoke = smoke_sum / smoke_count;
    *open = open_sum / open_count;
  };
  double smoke = 0, open = 0;
  key({}, &smoke, &open);
  const ScreenKeyPlan found = PlanScreenKey(subject, {});
  EXPECT_LT(found.report().clip_low_covered, found.report().clip_low);
  // Open screen keyed as clean on average (the strongest noise leaves a
  // trace on a few pixels); the smoke near its own opacity, 25 of 255 over
  // half of the pixels.
  EXPECT_LT(open, 2.0);
  EXPECT_NEAR(smoke, kSmoke * 255 / 2, 3);
  // The open screen's clip given holds everywhere, and cuts more of the
  // smoke away.
  ScreenKeySettings open_clip;
  open_clip.clip_low = found.report().clip_low;
  double smoke_open_clip = 0, open_open_clip = 0;
  key(open_clip, &smoke_open_clip, &open_open_clip);
  EXPECT_GT(smoke, smoke_open_clip + 1);
}

TEST(ScreenKey, DespillTakesTheScreensCastOffTheOutline) {
  // A subject that picked up the screen's light near its left edge: green
  // 8 levels above its other channels in a band 4 pixels wide (opaque
  // still: a stronger cast reads as partly transparent). The band lies 10
  // pixels inside: right on the outline, a cast that leans towards the
  // screen is taken for partial cover and unmixed (screen_edge_test.cpp).
  const auto cover = [](int x, int y) {
    if (x < 40 || y < 20 || y >= 70) return Cover{};
    return Cover{1, x >= 50 && x < 54 ? Bgr{80, 118, 110} : Bgr{80, 100, 110}};
  };
  for (const int spill : {0, 100}) {
    SCOPED_TRACE(spill);
    ScreenKeySettings settings;
    settings.spill = spill;
    Subject subject = Photograph(120, 90, cover, 0);
    const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
    auto over = ScreenKeyOverScene(std::move(subject), SolidCanvas(120, 90, kScene), plan, false);
    ASSERT_TRUE(over);
    EXPECT_EQ(PixelOf(over->picture, 52, 45), (Bgr{80, spill == 0 ? 118 : 110, 110}));
    EXPECT_EQ(PixelOf(over->picture, 70, 45), (Bgr{80, 100, 110}));
  }
}

TEST(ScreenKey, AnOpaqueStrandBesidePartlyTransparentOnesLosesTheScreensCast) {
  // A mass of hair: strands two pixels wide, opaque, each with a pixel of
  // half cover and one of a third beside it, over a region too large for
  // any clean screen to be near its middle (there the screen's despill
  // weight from its place is 0) and with no solid core for the edge stage
  // to look at. The strands' green stands 9 levels above their other
  // channels: the screen's light. Subject and screen are about as bright,
  // so the strands stay opaque.
  constexpr Bgr kCast{117, 136, 127};
  const auto cover = [&](int x, int y) {
    if (x < 32 || x >= 352 || y < 32 || y >= 224) return Cover{};
    const int phase = x % 4;
    return Cover{phase < 2 ? 1.0 : phase == 2 ? 0.5 : 0.3, kCast};
  };
  Subject subject = Photograph(384, 256, cover, 0);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto over = ScreenKeyOverScene(std::move(subject), SolidCanvas(384, 256, kScene), plan, true);
  ASSERT_TRUE(over);
  for (const int x : {192, 193}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(over->mask->Row(128)[x], 255);
    EXPECT_EQ(PixelOf(over->picture, x, 128), (Bgr{117, 127, 127}));
  }
}

TEST(ScreenKey, AGreyKeyIsReportedAndNotKeyed) {
  // A grey backdrop around a red subject.
  const Subject grey = testing::OpaqueSubject(
      40, 30, [](int x, int y) { return x > 10 && x < 30 && y > 10 && y < 20 ? kSubject : Bgr{128, 130, 126}; });
  const ScreenKeyPlan found = PlanScreenKey(grey, {});
  EXPECT_EQ(found.report().status, ScreenKeyStatus::kGreyKey);
  EXPECT_FALSE(ScreenKeyOverScene(Subject(grey), SolidCanvas(40, 30, kScene), found, false));
  EXPECT_FALSE(ScreenKeyCutOut(Subject(grey), found, false));

  ScreenKeySettings settings;
  settings.key = 0x707070;
  EXPECT_EQ(PlanScreenKey(Photograph(40, 30, Steps), settings).report().status, ScreenKeyStatus::kGreyKey);
}

// Pictures at the limits: every one keys, or says why it does not.
TEST(ScreenKey, PicturesAtTheLimits) {
  struct Case {
    const char* name;
    int width, height;
    Bgr colour;  // every pixel
    int expected_opacity;
  };
  const Case cases[] = {
      {"all screen", 64, 48, Bgr{60, 175, 70}, 0},
      {"no screen", 64, 48, kSubject, 255},
      {"one screen pixel", 1, 1, Bgr{60, 175, 70}, 0},
      {"one subject pixel, keyed by the given key", 1, 1, kSubject, 255},
      {"one column", 1, 200, Bgr{60, 175, 70}, 0},
      {"one row", 300, 1, Bgr{60, 175, 70}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Subject subject = testing::OpaqueSubject(c.width, c.height, [&](int, int) { return c.colour; });
    ScreenKeySettings settings;
    if (c.colour == kSubject) settings.key = 0x46AF3C;  // green (red 0x3C, green 0xAF, blue 0x46)
    const ScreenKeyPlan plan = PlanScreenKey(subject, settings);
    ASSERT_TRUE(plan.ready());
    auto over = ScreenKeyOverScene(Subject(subject), SolidCanvas(c.width, c.height, kScene), plan, true);
    ASSERT_TRUE(over);
    const bool uniform = std::all_of(over->mask->bytes.begin(), over->mask->bytes.end(),
                                     [&](std::uint8_t a) { return a == c.expected_opacity; });
    EXPECT_TRUE(uniform);
    EXPECT_EQ(PixelOf(over->picture, c.width - 1, c.height - 1), c.expected_opacity == 0 ? kScene : c.colour);
  }
}

TEST(ScreenKey, RefusesWhatItCannotKey) {
  // A border wholly transparent leaves no key to find.
  Subject hidden = Photograph(20, 20, Steps);
  hidden.alpha = NewImage(20, 20, 1);
  EXPECT_EQ(PlanScreenKey(hidden, {}).report().status, ScreenKeyStatus::kNoKey);

  Subject short_rows = Photograph(20, 20, Steps);
  short_rows.bgr.bytes.resize(short_rows.bgr.bytes.size() - 1);
  EXPECT_EQ(PlanScreenKey(short_rows, {}).report().status, ScreenKeyStatus::kBadSubject);

  Subject other_alpha = Photograph(20, 20, Steps);
  other_alpha.alpha = NewImage(20, 19, 1);
  EXPECT_EQ(PlanScreenKey(other_alpha, {}).report().status, ScreenKeyStatus::kBadSubject);

  // A plan for one picture does not key another, and the canvas must match.
  const ScreenKeyPlan plan = PlanScreenKey(Photograph(20, 20, Steps), {});
  ASSERT_TRUE(plan.ready());
  EXPECT_FALSE(ScreenKeyCutOut(Photograph(21, 20, Steps), plan, false));
  EXPECT_FALSE(ScreenKeyOverScene(Photograph(20, 20, Steps), SolidCanvas(20, 21, kScene), plan, false));
}

TEST(ScreenKey, ClipsGivenTooCloseLeaveAHardCut) {
  ScreenKeySettings settings;
  settings.clip_low = 500;
  settings.clip_high = 400;
  const ScreenKeyPlan plan = PlanScreenKey(Photograph(128, 96, Steps), settings);
  ASSERT_TRUE(plan.ready());
  EXPECT_EQ(plan.report().clip_high, 525);
  auto cut = ScreenKeyCutOut(Photograph(128, 96, Steps), plan, true);
  ASSERT_TRUE(cut);
  // Opacity 1/4 falls below the cut, 3/4 and 1 above it.
  EXPECT_EQ(Alpha(cut->picture, 36, 40), 0);
  EXPECT_EQ(Alpha(cut->picture, 70, 40), 255);
  EXPECT_EQ(Alpha(cut->picture, 84, 40), 255);
}

TEST(ScreenKey, TheFilesOwnOpacityMultipliesIn) {
  Subject subject = Photograph(64, 48, [](int x, int) { return x >= 32 ? Cover{1, kSubject} : Cover{}; });
  subject.alpha = NewImage(64, 48, 1);
  std::fill(subject.alpha->bytes.begin(), subject.alpha->bytes.end(), 255);
  subject.alpha->Row(20)[50] = 128;  // a subject pixel at half
  subject.alpha->Row(20)[10] = 128;  // a screen pixel at half
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto cut = ScreenKeyCutOut(std::move(subject), plan, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(Alpha(cut->picture, 50, 20), 128);
  EXPECT_EQ(PixelOf(cut->picture, 50, 20), kSubject);
  EXPECT_EQ(Alpha(cut->picture, 10, 20), 0);
  EXPECT_EQ(Alpha(cut->picture, 50, 21), 255);
}

TEST(ScreenKey, AFileOpaqueEverywhereKeysAsOneWithoutOpacity) {
  // A soft disc over a noisy screen: clear, opaque, despilled and mixed
  // blocks. The file's opacity takes the other way through the row keyer,
  // which must come to the same bytes when it is 255 throughout.
  const auto cover = [](int x, int y) {
    const double r = std::hypot(x - 150.0, y - 100.0);
    return Cover{std::clamp((70 - r) / 12, 0.0, 1.0), Bgr{90 + x % 50, 60 + y % 40, 140}};
  };
  const Subject plain = Photograph(301, 203, cover, 3);
  Image alpha = *NewImage(301, 203, 1);
  std::fill(alpha.bytes.begin(), alpha.bytes.end(), 255);
  Subject opaque = plain;
  opaque.alpha = std::move(alpha);
  const ScreenKeyPlan plan = PlanScreenKey(plain, {});
  ASSERT_TRUE(plan.ready());
  const Image canvas = SolidCanvas(301, 203, kScene);
  auto over = ScreenKeyOverScene(Subject(plain), canvas, plan, true);
  auto over_opaque = ScreenKeyOverScene(Subject(opaque), canvas, plan, true);
  auto cut = ScreenKeyCutOut(Subject(plain), plan, true);
  auto cut_opaque = ScreenKeyCutOut(Subject(opaque), plan, true);
  ASSERT_TRUE(over && over_opaque && cut && cut_opaque);
  EXPECT_TRUE(over->picture.bytes == over_opaque->picture.bytes);
  EXPECT_TRUE(over->mask->bytes == over_opaque->mask->bytes);
  EXPECT_TRUE(cut->picture.bytes == cut_opaque->picture.bytes);
  EXPECT_TRUE(cut->mask->bytes == cut_opaque->mask->bytes);
}

// The bytes are part of the behaviour: the Windows build runs this test too
// and must give the very bytes the Linux build gives.
std::uint64_t Fingerprint(const Image& image) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * image.channels; ++i) {
      hash = (hash ^ row[i]) * 1099511628211ull;
    }
  }
  return hash;
}

TEST(ScreenKey, SameBytesOnEverySystem) {
  const auto cover = [](int x, int y) {
    const double r = std::hypot(x - 150.0, y - 100.0);
    return Cover{std::clamp((70 - r) / 12, 0.0, 1.0), Bgr{90 + x % 50, 60 + y % 40, 140}};
  };
  const Subject subject = Photograph(301, 203, cover, 3);
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  ASSERT_TRUE(plan.ready());
  auto over = ScreenKeyOverScene(Subject(subject), SolidCanvas(301, 203, kScene), plan, true);
  auto cut = ScreenKeyCutOut(Subject(subject), plan, false);
  ASSERT_TRUE(over && cut);
  EXPECT_EQ(Fingerprint(over->picture), 4691177882484863975u);
  EXPECT_EQ(Fingerprint(*over->mask), 8521849166593690022u);
  EXPECT_EQ(Fingerprint(cut->picture), 14212747867772522393u);
  // With its colour taken as halved, as JPEG halves it.
  Subject halved = subject;
  halved.colour_resolution = {ColourSampling::kHalved, ColourSampling::kHalved};
  auto halved_cut = ScreenKeyCutOut(std::move(halved), plan, true);
  ASSERT_TRUE(halved_cut);
  EXPECT_EQ(Fingerprint(halved_cut->picture), 12513726382752995255u);
  EXPECT_EQ(Fingerprint(*halved_cut->mask), 1186023177902879426u);
}

}  // namespace
}  // namespace quorlin
