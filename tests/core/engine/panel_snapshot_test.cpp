/*
 * Checks the 24-bit bottom-up bitmap that MakePanelSnapshot builds from top-down RGB bytes: a
 * 54-byte header, rows stored bottom first as blue, green, red, each row zero-padded to a multiple
 * of four bytes, and an empty array for a zero width or too few RGB bytes. SnapshotPixelPosition
 * and SnapshotStride are checked against the same layout.
 */
#include "core/engine/panel_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace quorlin {
namespace {

TEST(PanelSnapshot, HeaderOfAPanelSizedSnapshot) {
  const std::vector<std::uint8_t> expected = {
      0x42, 0x4D, 0xB6, 0x88, 0x00, 0x00,  // "BM", file size 34998
      0x00, 0x00, 0x00, 0x00,              // reserved
      0x36, 0x00, 0x00, 0x00,              // pixel data at 54
      0x28, 0x00, 0x00, 0x00,              // info header size 40
      0x70, 0x00, 0x00, 0x00,              // width 112
      0x68, 0x00, 0x00, 0x00,              // height 104, bottom-up
      0x01, 0x00, 0x18, 0x00,              // 1 plane, 24 bits
      0x00, 0x00, 0x00, 0x00,              // uncompressed
      0x80, 0x88, 0x00, 0x00,              // image size 34944
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // resolutions
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // colours
  const ByteArray snapshot = testing::SolidSnapshot(112, 104, 255, 255, 255);
  // 34998 is the 54 header bytes plus 104 rows of 336 bytes; 112 x 3 = 336 is already a multiple
  // of four, so no row is padded.
  ASSERT_EQ(snapshot.length(), 34998);
  EXPECT_EQ(std::vector<std::uint8_t>(snapshot.data(), snapshot.data() + 54), expected);
  EXPECT_TRUE(std::all_of(snapshot.data() + 54, snapshot.data() + 34998,
                          [](std::uint8_t b) { return b == 255; }));
}

TEST(PanelSnapshot, PixelsLandBottomRowFirstAsBlueGreenRed) {
  // Every pixel of a 112 x 104 picture gets its own colour: (x, y, x ^ y).
  std::vector<std::uint8_t> rgb;
  // Red, green and blue are x, y and x ^ y, so each byte read back shows both its channel and its
  // pixel.
  for (int y = 0; y < 104; ++y)
    for (int x = 0; x < 112; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(x ^ y)});
  const ByteArray snapshot = MakePanelSnapshot(112, 104, rgb);

  struct Corner { int x, y; std::int64_t blue_at; };
  // At counts from one, so position 55 is data offset 54. Row y starts (103 - y) x 336 bytes later
  // and column x adds 3x: (0, 0) gives 55 + 103 x 336 = 34663, and (111, 0) adds 333 for 34996.
  for (const Corner& c : {Corner{0, 103, 55}, Corner{0, 0, 34663}, Corner{111, 0, 34996},
                          Corner{111, 103, 55 + 333}}) {
    EXPECT_EQ(SnapshotPixelPosition(112, 104, c.x, c.y), c.blue_at);
    EXPECT_EQ(snapshot.At(c.blue_at), c.x ^ c.y);
    EXPECT_EQ(snapshot.At(c.blue_at + 1), c.y);
    EXPECT_EQ(snapshot.At(c.blue_at + 2), c.x);
  }
}

TEST(PanelSnapshot, RowsArePaddedWithZerosToFourBytes) {
  struct Case { int width; std::int64_t stride; };
  // The stride is 3 x width rounded up to four: width 4 needs exactly 12 bytes, while width 5's 15
  // bytes become 16.
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}}) {
    const ByteArray snapshot = testing::SolidSnapshot(c.width, 2, 7, 8, 9);
    EXPECT_EQ(SnapshotStride(c.width), c.stride);
    ASSERT_EQ(snapshot.length(), 54 + 2 * c.stride) << c.width;
    for (std::int64_t row = 0; row < 2; ++row)
      for (std::int64_t pad = 3 * c.width; pad < c.stride; ++pad)
        EXPECT_EQ(snapshot.At(55 + row * c.stride + pad), 0) << c.width;
  }
}

TEST(PanelSnapshot, ImpossibleBuffersGiveAnEmptyArray) {
  EXPECT_TRUE(MakePanelSnapshot(0, 5, {}).empty());
  // A 2 x 2 picture needs 12 RGB bytes, so 11 cannot fill it.
  EXPECT_TRUE(MakePanelSnapshot(2, 2, std::vector<std::uint8_t>(11)).empty());
}

}  // namespace
}  // namespace quorlin
