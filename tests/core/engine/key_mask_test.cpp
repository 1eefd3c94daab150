#include "core/engine/key_mask.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorlin {
namespace {

using testing::ExpectRuntimeError;
using testing::SolidSnapshot;

constexpr ColourValue kPureBlue = 16711680;

// Mask value (0 or 255) of a 1 x 1 overlay pixel.
int MaskOf(std::uint8_t r, std::uint8_t g, std::uint8_t b, const char* tolerance,
           ColourValue key = kPureBlue) {
  const ByteArray mask = BuildKeyMask(SolidSnapshot(1, 1, r, g, b), tolerance, key, 1, 1);
  EXPECT_EQ(mask.At(55), mask.At(57));
  EXPECT_EQ(mask.At(56), mask.At(57));
  return mask.At(57);
}

TEST(BuildKeyMask, MatchesStrictlyWithinTheTolerance) {
  struct Case { std::uint8_t r, g, b; const char* tolerance; int mask; };
  for (const Case c : {
           Case{99, 0, 156, "100", 0}, Case{100, 0, 156, "100", 255}, Case{99, 0, 155, "100", 255},
           Case{0, 0, 255, "1", 0}, Case{1, 0, 255, "1", 255}, Case{0, 0, 254, "1", 255},
           Case{0, 0, 255, "0", 255}, Case{0, 0, 255, "", 255}, Case{0, 0, 255, "abc", 255},
           Case{0, 0, 255, "-5", 255}, Case{255, 255, 0, "256", 0}, Case{255, 255, 0, "255", 255},
           Case{12, 0, 255, "12.9", 255}, Case{11, 0, 255, "12.9", 0}}) {
    EXPECT_EQ(MaskOf(c.r, c.g, c.b, c.tolerance), c.mask)
        << int(c.r) << "," << int(c.g) << "," << int(c.b) << " T=" << c.tolerance;
  }
}

TEST(BuildKeyMask, ReadsTheKeyComponentsInTheirOwnBytes) {
  const ColourValue key = (18 << 16) | (52 << 8) | 86;  // blue 18, green 52, red 86
  EXPECT_EQ(MaskOf(86, 52, 18, "1", key), 0);
  EXPECT_EQ(MaskOf(18, 52, 86, "1", key), 255);
  // The top byte is no component.
  EXPECT_EQ(MaskOf(86, 52, 18, "1", key | static_cast<ColourValue>(0xAB000000u)), 0);
}

TEST(BuildKeyMask, KeepsHeaderPaddingAndBytesOutsideTheGrid) {
  // A 3 x 2 overlay of grey (pad 3 bytes a row) with its pad bytes set to 7
  // so that untouched bytes show; walked as a 2 x 1 grid.
  ByteArray overlay = SolidSnapshot(3, 2, 50, 50, 50);
  for (std::int64_t p : {64, 65, 66, 76, 77, 78}) overlay.Set(p, 7);
  const ByteArray mask = BuildKeyMask(overlay, "100", kPureBlue, 2, 1);
  ByteArray expected = overlay;
  for (std::int64_t p = 55; p < 61; ++p) expected.Set(p, 255);
  EXPECT_EQ(mask, expected);
}

TEST(BuildKeyMask, RowPaddingFollowsTheGridWidth) {
  // Every overlay byte is 7, within tolerance of black: each walked byte
  // turns 0 and every skipped byte stays 7, which shows the walk's layout.
  struct Case { int width; int padding; };
  for (const Case c : {Case{112, 0}, Case{113, 1}, Case{114, 2}, Case{115, 3}}) {
    const std::int64_t row = 3 * c.width + c.padding;
    const ByteArray overlay(std::vector<std::uint8_t>(54 + 3 * row, 7));
    ByteArray expected = overlay;
    for (std::int64_t r = 0; r < 2; ++r)
      for (std::int64_t i = 0; i < 3 * c.width; ++i) expected.Set(55 + r * row + i, 0);
    EXPECT_EQ(BuildKeyMask(overlay, "100", 0, c.width, 2), expected) << c.width;
  }
}

TEST(BuildKeyMask, EmptyGridCopiesTheOverlay) {
  const ByteArray overlay = SolidSnapshot(4, 4, 0, 0, 255);
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{4, -1}})
    EXPECT_EQ(BuildKeyMask(overlay, "100", kPureBlue, w, h), overlay);
}

TEST(BuildKeyMask, GridBeyondTheOverlayIsError1) {
  ExpectRuntimeError(1, [] { BuildKeyMask(SolidSnapshot(112, 103, 0, 0, 255), "100", kPureBlue, 112, 104); });
  ExpectRuntimeError(1, [] { BuildKeyMask(ByteArray(), "100", kPureBlue, 1, 1); });
}

}  // namespace
}  // namespace quorlin
