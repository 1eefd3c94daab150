#include "core/engine/blend.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorlin {
namespace {

using testing::ExpectRuntimeError;

const EventPump kNoEvents = [] {};

// One-byte blend: arrays of a 54-byte header plus the byte.
int BlendOne(std::uint8_t m, std::uint8_t b, std::uint8_t o) {
  auto with_byte = [](std::uint8_t v) {
    ByteArray a(55);
    a.Set(55, v);
    return a;
  };
  return BlendByMask(with_byte(b), with_byte(o), with_byte(m), kNoEvents).At(55);
}

TEST(BlendByMask, MixesEachByteByThreeTruncatingSteps) {
  struct Case { std::uint8_t m, b, o, x; };
  for (const Case c : {Case{0, 77, 200, 77}, Case{0, 0, 255, 0}, Case{255, 77, 200, 200},
                       Case{255, 255, 0, 0}, Case{128, 0, 255, 223}, Case{128, 255, 0, 31},
                       Case{1, 10, 200, 10}, Case{254, 3, 250, 249}, Case{100, 100, 100, 100}})
    EXPECT_EQ(BlendOne(c.m, c.b, c.o), c.x) << int(c.m) << " " << int(c.b) << " " << int(c.o);
}

TEST(BlendByMask, KeepsTheBaseHeaderAndLengthAndPumpsOncePerByte) {
  ByteArray base = testing::SolidSnapshot(3, 2, 10, 20, 30);
  base.Set(7, 0xAA);  // a header byte that only the base has
  ByteArray overlay = testing::SolidSnapshot(5, 5, 40, 50, 60);  // longer, other header
  const ByteArray mask(std::vector<std::uint8_t>(overlay.size(), 255));
  int pumps = 0;
  const ByteArray out = BlendByMask(base, overlay, mask, [&] { ++pumps; });

  ASSERT_EQ(out.length(), base.length());
  EXPECT_TRUE(std::equal(out.data(), out.data() + 54, base.data()));
  EXPECT_EQ(pumps, base.length() - 54);
  // Every byte from position 55 on is blended, pad bytes included.
  EXPECT_TRUE(std::equal(out.data() + 54, out.data() + out.size(), overlay.data() + 54));
}

TEST(BlendByMask, ShortInputsRaiseError1) {
  const ByteArray full = testing::SolidSnapshot(2, 2, 1, 2, 3);
  const ByteArray short_one = testing::SolidSnapshot(2, 1, 1, 2, 3);
  ExpectRuntimeError(1, [&] { BlendByMask(full, full, short_one, kNoEvents); });
  ExpectRuntimeError(1, [&] { BlendByMask(full, short_one, full, kNoEvents); });
  // A bare header fails at position 55; shorter bases at their first missing
  // header byte, without touching anything outside the arrays.
  ExpectRuntimeError(1, [&] { BlendByMask(ByteArray(54), full, full, kNoEvents); });
  ExpectRuntimeError(1, [&] { BlendByMask(ByteArray(10), full, full, kNoEvents); });
  ExpectRuntimeError(1, [&] { BlendByMask(ByteArray(), full, full, kNoEvents); });
}

TEST(BlendByMask, FailsAtTheFirstPositionPastAShortInput) {
  const ByteArray full = testing::SolidSnapshot(2, 2, 1, 2, 3);
  int pumps = 0;
  ExpectRuntimeError(1, [&] { BlendByMask(full, ByteArray(60), ByteArray(56), [&] { ++pumps; }); });
  EXPECT_EQ(pumps, 3);  // positions 55 and 56 blended, 57 fails on the mask
}

}  // namespace
}  // namespace quorlin
