// Keying a part of a picture with the whole picture's plan, as the preview
// does at 100 %: every part gives exactly the whole result's pixels there,
// for both keyers, over a scene or cut out, and for the mask.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/pipeline/full_size_pipeline.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// A noisy green screen, lit unevenly, with an orange disc whose edge fades
// over 12 pixels and a hard red bar; the right third has the file's own
// transparency, so the opacity plane takes part too.
Subject Photograph() {
  testing::Noise noise(11);
  Subject subject = testing::OpaqueSubject(kWidth, kHeight, [&](int x, int y) {
    const int n = static_cast<int>(noise.Next() % 7) - 3;
    const Bgr screen{50 + y / 20 + n, 150 + x / 10 + n, 60 + n};
    const int dx = x - 120, dy = y - 100;
    const int d2 = dx * dx + dy * dy;
    int a = d2 < 60 * 60 ? 255 : d2 > 72 * 72 ? 0 : 255 * (72 * 72 - d2) / (72 * 72 - 60 * 60);
    Bgr colour{40, 120, 230};
    if (x >= 200 && x < 215 && y >= 20 && y < 180) a = 255, colour = Bgr{30, 30, 200};
    const auto mix = [a](int f, int s) { return (f * a + s * (255 - a)) / 255; };
    return Bgr{mix(colour.b, screen.b), mix(colour.g, screen.g), mix(colour.r, screen.r)};
  });
  Image alpha = *NewImage(kWidth, kHeight, 1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) alpha.Row(y)[x] = static_cast<std::uint8_t>(x < 200 ? 255 : (x * 7 + y) % 256);
  subject.alpha = std::move(alpha);
  return subject;
}

std::unique_ptr<Scene> SmallScene() {
  return Scene::FromPicture(testing::OpaquePicture(97, 61, [](int x, int y) { return Bgr{x * 2, y * 4, 90}; }));
}

Image Crop(const Image& image, const PicturePart& part) { return *CopyPart(image, part); }

void ExpectSameBytes(const Image& part, const Image& expected, const std::string& what) {
  ASSERT_EQ(part.width, expected.width) << what;
  ASSERT_EQ(part.height, expected.height) << what;
  ASSERT_EQ(part.channels, expected.channels) << what;
  for (int y = 0; y < part.height; ++y)
    ASSERT_EQ(0, std::memcmp(part.Row(y), expected.Row(y), static_cast<std::size_t>(part.width) * part.channels))
        << what << ", row " << y;
}

struct KeyerCase {
  const char* name;
  FullSizeSettings settings;
};

std::vector<KeyerCase> KeyerCases() {
  FullSizeSettings screen;
  screen.key_colour = 0x3C9632;  // the screen's colour, red 50, green 150, blue 60
  FullSizeSettings found = screen;
  found.auto_key = true;
  FullSizeSettings window;
  window.keyer = Keyer::kWindow;
  window.key_colour = screen.key_colour;
  window.tolerance_text_gbk = "30";
  window.softness = 20;
  window.despill = true;  // reads each pixel's neighbours
  FullSizeSettings grey = screen;
  grey.key_colour = 0x808080;  // no screen colour: the window rule keys
  grey.despill = true;
  return {{"screen keyer", screen}, {"auto key", found}, {"window rule", window}, {"grey key", grey}};
}

TEST(FullSizePart, EveryPartIsTheWholeResultsPixels) {
  const Subject whole = Photograph();
  const std::unique_ptr<Scene> scene = SmallScene();
  const std::vector<PicturePart> parts = {
      {0, 0, kWidth, kHeight}, {0, 0, 1, 1},   {kWidth - 1, kHeight - 1, 1, 1}, {17, 33, 150, 90},
      {250, 5, 50, 195},       {1, 1, 298, 198}, {45, 0, 61, kHeight},          {0, 57, kWidth, 3}};
  for (KeyerCase& c : KeyerCases()) {
    c.settings.want_mask = true;
    const Outcome<FullSizeKeyPlan> plan = PlanFullSize(whole, c.settings);
    ASSERT_TRUE(plan) << c.name;
    EXPECT_TRUE(plan->Serves(c.settings));
    for (const Scene* over : std::vector<const Scene*>{scene.get(), nullptr}) {
      Subject copy = whole;
      const Outcome<FullSizeResult> full = ComposeFullSize(std::move(copy), over, c.settings);
      ASSERT_TRUE(full) << c.name;
      for (const PicturePart& part : parts) {
        const std::string what = std::string(c.name) + (over ? " over the scene" : " cut out") + ", part at " +
                                 std::to_string(part.left) + "," + std::to_string(part.top) + " " +
                                 std::to_string(part.width) + "x" + std::to_string(part.height);
        const Outcome<FullSizeResult> keyed = ComposeFullSizePart(whole, *plan, part, over, c.settings);
        ASSERT_TRUE(keyed) << what;
        ExpectSameBytes(keyed->composite.picture, Crop(full->composite.picture, part), what);
        ExpectSameBytes(*keyed->composite.mask, Crop(*full->composite.mask, part), what + " (mask)");
        EXPECT_EQ(keyed->window_rule_instead, full->window_rule_instead) << what;
        EXPECT_EQ(keyed->auto_key, full->auto_key) << what;
      }
    }
    Subject copy = whole;
    const Outcome<Image> mask = FullSizeMask(std::move(copy), c.settings);
    ASSERT_TRUE(mask) << c.name;
    for (const PicturePart& part : parts) {
      const Outcome<Image> keyed = FullSizeMaskPart(whole, *plan, part, c.settings);
      ASSERT_TRUE(keyed) << c.name;
      ExpectSameBytes(*keyed, Crop(*mask, part), std::string(c.name) + " mask alone");
    }
  }
}

// A red disc with a soft edge over a noisy blue screen: the screen keyer
// looks again at the soft edge with the subject's colour nearby, which
// reads pixels well beyond each one; parts whose sides cut through the edge
// and the opaque core must still give the whole result's pixels. Its colour
// is taken as JPEG keeps it, halved both ways, so that the keyer's blur of
// the brightness follows the whole picture's grid of pairs, which parts
// beginning at odd places cut through.
TEST(FullSizePart, PartsThroughASoftEdgeGiveTheWholeResultsPixels) {
  testing::Noise noise(3);
  Subject whole = testing::OpaqueSubject(kWidth, kHeight, [&](int x, int y) {
    const int n = static_cast<int>(noise.Next() % 5) - 2;
    // A shadow on the screen below the disc, for the shadow kept.
    const int light = y >= 165 && y < 190 && x >= 100 && x < 200 ? 60 : 100;
    const Bgr screen{(190 + x / 20) * light / 100 + n, (60 + y / 25) * light / 100 + n, 40 * light / 100 + n};
    const int dx = x - 150, dy = y - 100;
    const int d2 = dx * dx + dy * dy;
    const int a = d2 < 50 * 50 ? 255 : d2 > 58 * 58 ? 0 : 255 * (58 * 58 - d2) / (58 * 58 - 50 * 50);
    const auto mix = [a](int f, int s) { return (f * a + s * (255 - a)) / 255; };
    return Bgr{mix(40, screen.b), mix(50, screen.g), mix(220, screen.r)};
  });
  whole.colour_resolution = {ColourSampling::kHalved, ColourSampling::kHalved};
  const std::unique_ptr<Scene> scene = SmallScene();
  for (const auto [keep_shadow, reflections] : {std::pair{false, false}, {true, false}, {false, true}}) {
    FullSizeSettings settings;
    settings.auto_key = true;
    settings.want_mask = true;
    settings.screen.keep_shadow = keep_shadow;
    settings.screen.reflections = reflections;
    const Outcome<FullSizeKeyPlan> plan = PlanFullSize(whole, settings);
    ASSERT_TRUE(plan);
    // Sides on the edge (x 92..100, 200..208), just inside and outside it,
    // through the core, through the shadow's edges, and single rows and
    // columns there.
    const std::vector<PicturePart> parts = {{95, 40, 60, 120}, {150, 45, 55, 10}, {98, 98, 1, 1},
                                            {110, 60, 80, 80}, {204, 0, 1, kHeight}, {0, 100, kWidth, 1},
                                            {120, 70, 10, 60}, {90, 160, 30, 35}, {0, 188, kWidth, 3}};
    for (const Scene* over : std::vector<const Scene*>{scene.get(), nullptr}) {
      Subject copy = whole;
      const Outcome<FullSizeResult> full = ComposeFullSize(std::move(copy), over, settings);
      ASSERT_TRUE(full);
      for (const PicturePart& part : parts) {
        const std::string what = std::string(over ? "over the scene" : "cut out") + ", part at " +
                                 std::to_string(part.left) + "," + std::to_string(part.top) + " " +
                                 std::to_string(part.width) + "x" + std::to_string(part.height);
        const Outcome<FullSizeResult> keyed = ComposeFullSizePart(whole, *plan, part, over, settings);
        ASSERT_TRUE(keyed) << what;
        ExpectSameBytes(keyed->composite.picture, Crop(full->composite.picture, part), what);
        ExpectSameBytes(*keyed->composite.mask, Crop(*full->composite.mask, part), what + " (mask)");
        ASSERT_EQ(keyed->composite.shadow.has_value(), keep_shadow) << what;
        if (keep_shadow)
          ExpectSameBytes(*keyed->composite.shadow, Crop(*full->composite.shadow, part), what + " (shadow)");
      }
    }
  }
}

TEST(FullSizePart, APlanServesOnlyTheSettingsThatShapeIt) {
  FullSizeSettings settings;
  settings.key_colour = 0x3C9632;
  const Outcome<FullSizeKeyPlan> plan = PlanFullSize(Photograph(), settings);
  ASSERT_TRUE(plan);
  FullSizeSettings changed = settings;
  changed.fit = FitMode::kTile;
  changed.despill = true;
  changed.want_mask = true;
  EXPECT_TRUE(plan->Serves(changed));  // read at each part
  changed = settings;
  changed.screen.spill = 40;
  EXPECT_FALSE(plan->Serves(changed));
  changed = settings;
  changed.screen.clip_low = 30;
  EXPECT_FALSE(plan->Serves(changed));
  changed = settings;
  changed.screen.keep_shadow = true;
  EXPECT_FALSE(plan->Serves(changed));
  changed = settings;
  changed.screen.reflections = true;
  EXPECT_FALSE(plan->Serves(changed));
  changed = settings;
  changed.key_colour = 0x3C9633;
  EXPECT_FALSE(plan->Serves(changed));
  changed = settings;
  changed.keyer = Keyer::kWindow;
  EXPECT_FALSE(plan->Serves(changed));
}

// Each refusal says what was wrong: a caller's mistake is not a shortage of
// memory, which would send a user to close other programs.
TEST(FullSizePart, RefusesAPartOutsideThePictureAnotherPicturesPlanOrABadSubject) {
  const Subject whole = Photograph();
  for (KeyerCase& c : KeyerCases()) {
    const Outcome<FullSizeKeyPlan> plan = PlanFullSize(whole, c.settings);
    ASSERT_TRUE(plan) << c.name;
    for (const PicturePart& part : {PicturePart{-1, 0, 10, 10}, PicturePart{0, 0, 0, 5}, PicturePart{295, 0, 6, 5},
                                    PicturePart{0, 199, 5, 2}, PicturePart{0x7FFFFFF0, 0, 0x7FFFFFF0, 1}}) {
      EXPECT_EQ(ComposeFullSizePart(whole, *plan, part, nullptr, c.settings).failure().kind,
                FailureKind::kPartOutside)
          << c.name;
      EXPECT_EQ(FullSizeMaskPart(whole, *plan, part, c.settings).failure().kind, FailureKind::kPartOutside) << c.name;
    }
    const Subject other = testing::OpaqueSubject(20, 10, [](int, int) { return Bgr{60, 150, 50}; });
    EXPECT_EQ(ComposeFullSizePart(other, *plan, PicturePart{0, 0, 5, 5}, nullptr, c.settings).failure().kind,
              FailureKind::kPlanMismatch)
        << c.name;
    EXPECT_EQ(FullSizeMaskPart(other, *plan, PicturePart{0, 0, 5, 5}, c.settings).failure().kind,
              FailureKind::kPlanMismatch)
        << c.name;
  }

  // An opacity plane of another size than the colour, or colour rows cut
  // short: neither keyer reads past them.
  for (KeyerCase& c : KeyerCases()) {
    Subject uneven = Photograph();
    uneven.alpha = NewImage(kWidth, kHeight - 1, 1);
    Subject short_rows = Photograph();
    short_rows.bgr.bytes.resize(short_rows.bgr.bytes.size() - 1);
    for (Subject* bad : {&uneven, &short_rows}) {
      EXPECT_EQ(PlanFullSize(*bad, c.settings).failure().kind, FailureKind::kBadSubject) << c.name;
      EXPECT_EQ(ComposeFullSize(std::move(*bad), nullptr, c.settings).failure().kind, FailureKind::kBadSubject)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace quorlin
