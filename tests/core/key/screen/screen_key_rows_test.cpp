// The row keyer's block classifier against a plain reading, pixel by pixel,
// of what each kind of block means.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/key/screen/screen_key_rows.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using BlockKind = ScreenRowKeyer::BlockKind;
constexpr std::size_t kBlock = ScreenRowKeyer::kBlock;

BlockKind ReferenceKind(const std::vector<int>& opacity, const std::vector<int>& spill, std::size_t begin,
                        std::size_t end) {
  bool clear = true, opaque = true, despill = false;
  for (std::size_t x = begin; x < end; ++x) {
    clear = clear && opacity[x] == 0;
    opaque = opaque && opacity[x] == 255;
    despill = despill || spill[x] != 0;
  }
  if (clear) return BlockKind::kClear;
  if (!opaque) return BlockKind::kMixed;
  return despill ? BlockKind::kOpaqueDespill : BlockKind::kOpaque;
}

// One block of opacities and despill weights on or near the border between
// two kinds, drawn at random.
void DrawBlock(testing::Noise& noise, int* opacity, int* spill, std::size_t pixels) {
  const std::size_t odd = noise.Next() % pixels;  // the pixel that differs
  const int pattern = static_cast<int>(noise.Next() % 7);
  for (std::size_t x = 0; x < pixels; ++x) {
    spill[x] = 0;
    switch (pattern) {
      case 0:  // clear, though the screen's weight may be high
        opacity[x] = 0;
        spill[x] = static_cast<int>(noise.Next() % 2) * 256;
        break;
      case 1:  // opaque, one weight possibly set: 256 has no bit in the low byte
        opacity[x] = 255;
        if (x == odd) spill[x] = static_cast<int>(noise.Next() % 3) * 128;
        break;
      case 2:  // opaque but for one pixel just below, or missing only the top bit
        opacity[x] = x == odd ? (noise.Next() % 2 ? 254 : 127) : 255;
        break;
      case 3:  // clear but for one pixel, faint or solid
        opacity[x] = x == odd ? (noise.Next() % 2 ? 1 : 255) : 0;
        break;
      case 4:  // no pixel clear or opaque, yet together all bits set and none in common
        opacity[x] = x % 2 ? 0x0F : 0xF0;
        break;
      case 5:  // clear but for a pixel whose bits another pixel's could cover
        opacity[x] = x == odd ? 0x80 : 0;
        break;
      default:
        opacity[x] = noise.Byte();
        spill[x] = static_cast<int>(noise.Next() % 257);
    }
  }
}

TEST(ScreenKeyRows, EveryBlockTakesTheKindItsPixelsSay) {
  testing::Noise noise(11);
  // Every length a chunk can have, so every length of its last block.
  for (std::size_t pixels = 1; pixels <= ScreenRowKeyer::kChunk; ++pixels) {
    SCOPED_TRACE(pixels);
    std::vector<int> opacity(pixels), spill(pixels);
    for (std::size_t begin = 0; begin < pixels; begin += kBlock)
      DrawBlock(noise, &opacity[begin], &spill[begin], std::min(kBlock, pixels - begin));
    std::vector<std::uint8_t> key(pixels);
    std::vector<std::int16_t> widened(pixels), weights(pixels);
    for (std::size_t x = 0; x < pixels; ++x) {
      key[x] = static_cast<std::uint8_t>(opacity[x]);
      widened[x] = static_cast<std::int16_t>(opacity[x]);
      weights[x] = static_cast<std::int16_t>(spill[x]);
    }
    const std::size_t blocks = (pixels + kBlock - 1) / kBlock;
    std::vector<BlockKind> from_key(blocks), from_widened(blocks);
    ScreenRowKeyer::ClassifyBlocks(key.data(), weights.data(), pixels, from_key.data());
    ScreenRowKeyer::ClassifyBlocks(widened.data(), weights.data(), pixels, from_widened.data());
    for (std::size_t b = 0; b < blocks; ++b) {
      const BlockKind expected = ReferenceKind(opacity, spill, b * kBlock, std::min((b + 1) * kBlock, pixels));
      ASSERT_EQ(from_key[b], expected) << "block " << b;
      ASSERT_EQ(from_widened[b], expected) << "block " << b;
    }
  }
}

}  // namespace
}  // namespace quorlin
