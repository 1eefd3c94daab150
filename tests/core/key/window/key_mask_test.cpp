// The key at full size: the same rule as the window's mask, whichever path
// computes it, and soft edges beyond it.

#include <gtest/gtest.h>

#include "core/engine/key_mask.h"
#include "core/engine/panel_snapshot.h"
#include "core/key/window/full_size_mask.h"
#include "core/key/window/key_rule.h"
#include "core/key/window/mask_blend.h"
#include "core/key/window/soft_edges.h"
#include "core/text/gbk_text.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Noise;

constexpr ColourValue kPureBlue = 16711680;

// Rows that cross the vectorised loop's chunk boundary (1024 pixels) and
// stop at odd places within a vector.
TEST(FullSizeKeyMask, EveryPathAgreesWithTheWindowsMask) {
  // Unpacked below as blue, green, red from bits 16, 8 and 0; white and black put the key at the
  // ends of every channel's range.
  const ColourValue keys[] = {kPureBlue, (18 << 16) | (52 << 8) | 86, 0x00FFFFFF, 0};
  // Texts that are not plain integers between 0 and 255 as well as ones that are, so the window's
  // reading of the text and ReadKeySettings must agree on each.
  const char* tolerances[] = {"100", "1", "0", "abc", "-5", "255", "256", "12.9", "\xA3\xB1\xA3\xB0\xA3\xB0"};
  for (const int width : {1, 5, 17, 1100}) {
    const int height = 3;
    // Seeded by width, so each width gets its own pixels, yet the same ones on every run.
    Noise noise(static_cast<std::uint32_t>(width));
    for (const ColourValue key : keys) {
      // Pixels scattered around the key, so every tolerance cuts through them.
      const int kb = (key >> 16) & 255, kg = (key >> 8) & 255, kr = key & 255;
      // Each channel lands within 20 of the key's, clamped to 0..255.
      const auto near = [&](int k) { return std::clamp(k + static_cast<int>(noise.Next() % 41) - 20, 0, 255); };
      std::vector<std::uint8_t> rgb;
      Subject subject = testing::OpaqueSubject(width, height, [&](int, int) {
        // One pixel in eight is random, so some lie far from the key whatever the tolerance.
        const testing::Bgr c = noise.Next() % 8 == 0 ? testing::Bgr{noise.Byte(), noise.Byte(), noise.Byte()}
                                                     : testing::Bgr{near(kb), near(kg), near(kr)};
        // The snapshot is built from red, green, blue, the reverse of the subject's byte order.
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                               static_cast<std::uint8_t>(c.b)});
        return c;
      });
      const ByteArray snapshot = MakePanelSnapshot(width, height, rgb);
      for (const char* tolerance : tolerances) {
        // The window's mask, read back from the panel snapshot, is the reference that both
        // full-size paths must match byte for byte.
        const ByteArray window = BuildKeyMask(snapshot, tolerance, key, width, height);
        const KeyRule rule = MakeKeyRule(ReadKeySettings(key, tolerance));
        HardKeyBlend hard(rule);
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(width)), table(fast.size());
        for (int y = 0; y < height; ++y) {
          hard.MaskRow(subject.bgr.Row(y), fast.data(), fast.size());
          KeyOpacityRow(subject.bgr.Row(y), nullptr, table.size(), rule, table.data());
          for (int x = 0; x < width; ++x) {
            const int expected = window.At(SnapshotPixelPosition(width, height, x, y));
            // ASSERT stops at the first differing pixel, naming the path, tolerance and column.
            ASSERT_EQ(fast[static_cast<std::size_t>(x)], expected) << "vectorised, T=" << tolerance << " x=" << x;
            ASSERT_EQ(table[static_cast<std::size_t>(x)], expected) << "table, T=" << tolerance << " x=" << x;
          }
        }
      }
    }
  }
}

TEST(FullSizeKeyMask, BlendRowTakesTheSceneExactlyWhereTheMaskIsBlack) {
  Noise noise(3);
  const int width = 1500;
  Subject subject = testing::OpaqueSubject(width, 1, [&](int x, int) {
    // Two pixels in three are bluish (blue 200..255, green and red below 120), so they fall on
    // both sides of tolerance 100; every third is random.
    return x % 3 ? testing::Bgr{200 + static_cast<int>(noise.Next() % 56), noise.Byte() % 120, noise.Byte() % 120}
                 : testing::Bgr{noise.Byte(), noise.Byte(), noise.Byte()};
  });
  std::vector<std::uint8_t> scene(3 * width);
  for (auto& b : scene) b = static_cast<std::uint8_t>(noise.Byte());
  const KeyRule rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"));
  HardKeyBlend blend(rule);
  std::vector<std::uint8_t> mask(width);
  blend.MaskRow(subject.bgr.Row(0), mask.data(), mask.size());
  // Expected row: the subject wherever the mask is not 0, and the scene where it is, with nothing
  // in between.
  std::vector<std::uint8_t> expected(subject.bgr.Row(0), subject.bgr.Row(0) + 3 * width);
  for (int x = 0; x < width; ++x)
    if (mask[x] == 0) std::copy_n(&scene[3 * x], 3, &expected[3 * x]);
  std::vector<std::uint8_t> by_opacity(expected.size());
  // Copied before BlendRow, which writes its result into the subject's row in place, as the check
  // below reads it back.
  std::copy_n(subject.bgr.Row(0), by_opacity.size(), by_opacity.begin());
  blend.BlendRow(subject.bgr.Row(0), scene.data(), width);
  // BlendRowByOpacity, fed the same mask as opacity, must produce the same row as the hard blend.
  BlendRowByOpacity(by_opacity.data(), scene.data(), mask.data(), width);
  EXPECT_EQ(std::vector<std::uint8_t>(subject.bgr.Row(0), subject.bgr.Row(0) + 3 * width), expected);
  EXPECT_EQ(by_opacity, expected);
}

TEST(SoftEdges, RampRisesLinearlyFromTheToleranceToToleranceAndSoftness) {
  struct Case { std::int32_t tolerance, softness; int distance, opacity; };
  // The cases fit opacity = 255 * (d - T + 1) / (S + 1), rounded half up and clamped to 0..255,
  // with d the table index; T 256 gives 0 even at d 255.
  for (const Case c : {
           Case{100, 0, 99, 0}, Case{100, 0, 100, 255},             // the window's rule
           Case{100, 10, 99, 0}, Case{100, 10, 100, 23},            // 255 * 1 / 11 = 23.2
           Case{100, 10, 104, 116}, Case{100, 10, 109, 232},        // 255 * 5 / 11 = 115.9
           Case{100, 10, 110, 255}, Case{100, 1, 100, 128},         // 127.5 rounds up
           Case{0, 5, 0, 43}, Case{-2147483647 - 1, 5, 255, 255},   // no overflow far below
           Case{256, 50, 255, 0}, Case{250, 100, 255, 15}}) {      // 255 * 6 / 101 = 15.1
    EXPECT_EQ(MakeOpacityTable(c.tolerance, c.softness)[static_cast<std::size_t>(c.distance)], c.opacity)
        << "T=" << c.tolerance << " S=" << c.softness << " d=" << c.distance;
  }
}

TEST(SoftEdges, DistanceIsTheLargestChannelDistanceAndAlphaMultiplies) {
  const KeyRule rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"), 10);
  // Distances 104 (red), 104 (blue), 110, 3; the last pixel half transparent.
  const std::uint8_t bgr[] = {255, 0, 104, 151, 50, 0, 255, 110, 0, 252, 0, 0};
  const std::uint8_t alpha[] = {255, 255, 255, 128};
  std::uint8_t opacity[4];
  KeyOpacityRow(bgr, nullptr, 4, rule, opacity);
  EXPECT_EQ(std::vector<int>(opacity, opacity + 4), (std::vector<int>{116, 116, 255, 0}));
  // Tolerance 0 keys every pixel fully opaque, so the result is the alpha row itself.
  KeyOpacityRow(bgr, alpha, 4, MakeKeyRule(ReadKeySettings(kPureBlue, "0")), opacity);
  EXPECT_EQ(std::vector<int>(opacity, opacity + 4), (std::vector<int>{255, 255, 255, 128}));
}

TEST(ToleranceText, CommandLineTextReadsAsTheEditBoxWouldHoldIt) {
  struct Case { const char* utf8; double number; };
  for (const Case c : {Case{"100", 100}, Case{"\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90", 100},  // １００
                       Case{"\xE3\x80\x80" "42", 42},                                        // ideographic space
                       Case{"\xEF\xBC\x8D\xEF\xBC\x95", -5},                                 // －５
                       Case{"1\xEF\xBD\x85" "2", 100},                                        // 1ｅ2
                       Case{"\xE7\x99\xBE", 0},                                              // 百
                       Case{"12\xE7\x99\xBE" "3", 12}, Case{"\xFF" "5", 0}, Case{"", 0}}) {
    // Parsing stops at the first character that cannot continue a number and keeps what was read,
    // or 0 if nothing was.
    EXPECT_EQ(TextToNumber(GbkFromUtf8(c.utf8)), c.number) << c.utf8;
  }
}

}  // namespace
}  // namespace quorlin
