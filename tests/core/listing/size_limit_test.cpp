/*
 * Checks that EncodeWithinLimit writes JPEG at the highest quality whose file fits the byte limit,
 * stepping down to a floor of 70. Below that floor it fails with kOverSizeLimit, and a quality
 * asked below the floor is raised to it. PNG has no quality to trade, so it either fits or fails.
 */
#include "core/listing/size_limit.h"

#include <gtest/gtest.h>

#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

// Noise compresses badly, so every quality step changes the size.
Image NoisyCanvas() {
  Image picture = *NewImage(200, 200, 3);
  // A fixed seed gives the same noise, and so the same sizes, on every run.
  testing::Noise noise(7);
  // Values 128 to 191.
  for (auto& b : picture.bytes) b = static_cast<std::uint8_t>(128 + (noise.Byte() % 64));
  return picture;
}

std::size_t SizeAt(const Image& picture, int quality) {
  return EncodePicture(picture, PictureFormat::kJpeg, quality, PngEffort::kQuick, JpegColour::kFull)->size();
}

TEST(EncodeWithinLimit, TakesTheHighestQualityThatFitsAndFailsBelowTheFloor) {
  const Image picture = NoisyCanvas();
  // These guard the premise that size grows with quality, so that each limit picks out one
  // quality.
  ASSERT_LT(SizeAt(picture, 70), SizeAt(picture, 80));
  ASSERT_LT(SizeAt(picture, 80), SizeAt(picture, 81));
  const struct {
    int quality;
    std::optional<std::uint64_t> limit;
    int written;  // 0: over the limit
  } cases[] = {
      {92, std::nullopt, 92},
      {92, SizeAt(picture, 92), 92},
      {92, SizeAt(picture, 80), 80},
      {92, SizeAt(picture, 81) - 1, 80},
      {92, SizeAt(picture, 70), 70},
      {92, SizeAt(picture, 70) - 1, 0},
      // A quality asked below the floor is the floor.
      {60, SizeAt(picture, 60), 60},
      {60, SizeAt(picture, 60) - 1, 0},
  };
  for (const auto& c : cases) {
    const Outcome<SizedFile> sized = EncodeWithinLimit(picture, PictureFormat::kJpeg, c.quality, c.limit);
    if (c.written == 0) {
      // Only cases with a limit expect failure, so dereferencing the limit here is sound.
      EXPECT_EQ(sized.failure().kind, FailureKind::kOverSizeLimit) << c.quality << " " << *c.limit;
      continue;
    }
    ASSERT_TRUE(sized) << c.written;
    EXPECT_EQ(sized->quality, c.written);
    // The file equals a plain encode at the chosen quality.
    EXPECT_EQ(sized->file.size(), SizeAt(picture, c.written));
  }
  // PNG has no quality to give: it fits or fails.
  const std::size_t png = EncodePicture(picture, PictureFormat::kPng, 92, PngEffort::kQuick)->size();
  // A limit equal to the file's size fits; one byte less does not.
  EXPECT_TRUE(EncodeWithinLimit(picture, PictureFormat::kPng, 92, png));
  EXPECT_EQ(EncodeWithinLimit(picture, PictureFormat::kPng, 92, png - 1).failure().kind, FailureKind::kOverSizeLimit);
}

}  // namespace
}  // namespace quorlin
