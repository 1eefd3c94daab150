/*
 * Checks that MakeMainPicture, run on a synthetic green-screen photo, writes the same JPEG as
 * keying, laying out and encoding by hand. It also checks that the white stays exactly white away
 * from the product at several qualities. A second test covers a photo of bare screen, which is
 * reported as kNoSubject, and a product cut by the photo's right edge, which is flagged. The
 * listing check catches that product only when it is given the made facts.
 */
#include "core/listing/main_picture_job.h"

#include <gtest/gtest.h>

#include "core/picture/decoder.h"
#include "tests/core/listing/listing_test_support.h"

namespace quorlin {
namespace {

// A square canvas of the given side; every other job setting stays at its default.
MainPictureJob SquareJob(std::int32_t side) {
  MainPictureJob job;
  job.picture.width = job.picture.height = side;
  return job;
}

// The canvas the job encodes, made by the same steps.
LaidOutMainPicture CanvasOf(const std::vector<std::uint8_t>& photo, const MainPictureJob& job) {
  // The outcomes are dereferenced unchecked, so this is only used on photos that key and lay out.
  Outcome<FullSizeResult> keyed = ComposeFullSize(*DecodeSubject(photo), nullptr, job.keying);
  return *LayOutMainPicture(keyed->composite, nullptr, job.picture);
}

// Every pixel of the written JPEG more than 8 px from anything laid on the
// white (Chebyshev distance) decodes to exactly 255, 255, 255, and nothing
// is laid away from the product: the dust and the uneven screen the keyer
// met are not there.
TEST(MakeMainPicture, TheWhiteIsExactAwayFromTheProduct) {
  const PicturePart product{250, 150, 300, 260};
  const std::vector<std::uint8_t> photo = testing::GreenScreenPhoto(800, 600, product);
  for (const int quality : {92, 70, 40}) {
    MainPictureJob job = SquareJob(400);
    job.quality = quality;
    const Outcome<MainPicture> made = MakeMainPicture(photo, nullptr, job);
    ASSERT_TRUE(made) << quality;
    EXPECT_EQ(made->file.quality, quality);
    // The keyer's soft outline moves the bounds by a pixel at most.
    EXPECT_NEAR(made->shape.bounds.left, product.left, 1);
    EXPECT_NEAR(made->shape.bounds.right(), product.right(), 1);
    EXPECT_NEAR(made->shape.bounds.top, product.top, 1);
    EXPECT_NEAR(made->shape.bounds.bottom(), product.bottom(), 1);

    const LaidOutMainPicture laid = CanvasOf(photo, job);
    const Outcome<SizedFile> same = EncodeWithinLimit(laid.canvas, PictureFormat::kJpeg, quality, std::nullopt);
    EXPECT_EQ(made->file.file, same->file) << "the job is the sum of its steps";
    const ProductPlacement& place = laid.placement;
    const PicturePart laid_on = testing::OffWhiteBounds(laid.canvas);
    // The product's soft edge may reach kEdgeReach photo pixels past its box; scaled onto the
    // canvas, plus two pixels of slack.
    const double edge = kEdgeReach * place.scale + 2;
    EXPECT_GE(laid_on.left, place.left - edge);
    EXPECT_GE(laid_on.top, place.top - edge);
    EXPECT_LE(laid_on.right(), place.left + place.width + edge);
    EXPECT_LE(laid_on.bottom(), place.top + place.height + edge);

    const Outcome<Picture> decoded = DecodePicture(made->file.file);
    ASSERT_TRUE(decoded);
    // Counts the pixels actually compared, so the test cannot pass by finding every pixel near the
    // product.
    int far = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        bool near = false;
        // The 17 x 17 window is clamped to the 400 x 400 canvas, and the search stops at the first
        // non-white pixel.
        for (int ny = std::max(0, y - 8); ny <= std::min(399, y + 8) && !near; ++ny)
          for (int nx = std::max(0, x - 8); nx <= std::min(399, x + 8) && !near; ++nx) {
            const std::uint8_t* p = laid.canvas.Row(ny) + 3 * nx;
            // The three channels ANDed give 255 only when all are 255, so any channel below 255
            // marks the pixel as near.
            near = (p[0] & p[1] & p[2]) != 255;
          }
        if (near) continue;
        ++far;
        // Decoded pixels are packed three bytes each, 400 to a row, with no padding.
        const std::uint8_t* d = decoded->pixels.data() + 3 * (y * 400 + x);
        ASSERT_EQ(d[0] & d[1] & d[2], 255) << x << ", " << y << " at quality " << quality;
      }
    // At least a third of the canvas must lie far from the product and be checked.
    EXPECT_GT(far, 400 * 400 / 3);
  }
}

TEST(MakeMainPicture, AllScreenIsNoSubjectAndAProductAtTheEdgeIsSaidToBe) {
  const std::vector<std::uint8_t> screen = testing::GreenScreenPhoto(400, 300, PicturePart{});
  // An empty product part leaves the photo all screen.
  EXPECT_EQ(MakeMainPicture(screen, nullptr, SquareJob(200)).failure().kind, FailureKind::kNoSubject);

  // The product spans x 200 to 500 in a 400-wide photo, so it runs past the right edge only; y 100
  // to 250 stays inside 300.
  const std::vector<std::uint8_t> cut = testing::GreenScreenPhoto(400, 300, PicturePart{200, 100, 300, 150});
  const Outcome<MainPicture> made = MakeMainPicture(cut, nullptr, SquareJob(200));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->shape.touches_right);
  EXPECT_FALSE(made->shape.touches_left || made->shape.touches_top || made->shape.touches_bottom);
  // From pixels alone the cut edge cannot be seen, so the check passes; with FactsOf's facts
  // (below) it fails.
  const ListingCheck check = CheckListingPicture(made->file.file, RulesOf(SquareJob(200), false), nullptr);
  EXPECT_TRUE(check.passed(RulesOf(SquareJob(200), false))) << "its pixels cannot tell";
  const MadeFacts facts = FactsOf(*made, false);
  EXPECT_FALSE(CheckListingPicture(made->file.file, RulesOf(SquareJob(200), false), &facts).passed(RulesOf(SquareJob(200), false)));
}

}  // namespace
}  // namespace quorlin
