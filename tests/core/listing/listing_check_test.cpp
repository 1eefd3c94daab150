#include "core/listing/listing_check.h"

#include <gtest/gtest.h>

#include "core/listing/size_limit.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

// A main picture of 600 x 600: the product 85 % wide, centred, or standing
// `margin` percent above the bottom edge; `touch` is drawn on the canvas
// before it is encoded.
std::vector<std::uint8_t> MainPictureFile(std::optional<double> margin = std::nullopt,
                                          void (*touch)(Image&) = nullptr) {
  CompositeResult keyed = testing::CutOut(800, 600, [](int x, int y) {
    return testing::ProductWithResidue(PicturePart{200, 150, 400, 250}, 800, 600, x, y);
  });
  MainPictureSettings settings;
  settings.width = settings.height = 600;
  if (margin) {
    settings.align = ProductAlign::kBottom;
    settings.floor_margin_percent = margin;
  }
  LaidOutMainPicture laid = *LayOutMainPicture(keyed, nullptr, settings);
  if (touch != nullptr) touch(laid.canvas);
  const auto file = EncodeWithinLimit(laid.canvas, PictureFormat::kJpeg, 92, std::nullopt)->file;
  return {file.begin(), file.end()};
}

ListingRules Rules() {
  ListingRules rules;
  rules.width = rules.height = 600;
  return rules;
}

TEST(CheckListingPicture, AGoodPicturePassesEveryRule) {
  const std::vector<std::uint8_t> file = MainPictureFile();
  const ListingCheck check = CheckListingPicture(file, Rules());
  EXPECT_TRUE(check.passed(Rules()));
  EXPECT_EQ(check.bytes, file.size());
  EXPECT_EQ(check.ring_off_white, 0);
  EXPECT_NEAR(*check.fill_percent, 85, kFillTolerance);
  EXPECT_FALSE(check.fill_as_laid);
}

// Each rule, broken once, fails the picture, and says which.
TEST(CheckListingPicture, EachRuleFailsThePictureOnItsOwn) {
  const std::vector<std::uint8_t> good = MainPictureFile();
  const ListingCheck check = CheckListingPicture(good, Rules());

  ListingRules larger = Rules();
  larger.height = 800;
  EXPECT_FALSE(check.size_ok(larger));
  EXPECT_FALSE(check.passed(larger));

  ListingRules fuller = Rules();
  fuller.fill_percent = 87;
  EXPECT_FALSE(check.fill_ok(fuller));
  EXPECT_FALSE(check.passed(fuller));
  fuller.fill_percent = 86;
  EXPECT_TRUE(check.passed(fuller)) << "within a percentage point";

  ListingRules smaller = Rules();
  smaller.max_bytes = good.size() - 1;
  EXPECT_FALSE(check.bytes_ok(smaller));
  EXPECT_FALSE(check.passed(smaller));

  // A mark near the corner, 15 levels off white: too faint to count as
  // product, but the edge is not pure white.
  const ListingCheck grey_corner = CheckListingPicture(MainPictureFile(std::nullopt, [](Image& canvas) {
    for (int y = 2; y < 6; ++y) std::fill_n(canvas.Row(y) + 6, 12, std::uint8_t{240});
  }), Rules());
  EXPECT_GT(grey_corner.ring_off_white.value_or(0), 0);
  EXPECT_TRUE(grey_corner.fill_ok(Rules()));
  EXPECT_FALSE(grey_corner.passed(Rules()));

  const ListingCheck on_the_edge = CheckListingPicture(MainPictureFile(0.0), Rules());
  EXPECT_TRUE(on_the_edge.touches_edge);
  EXPECT_TRUE(on_the_edge.fill_ok(Rules()));
  EXPECT_FALSE(on_the_edge.passed(Rules()));

  MadeFacts cut;
  cut.touches_frame = true;
  const ListingCheck cut_by_photo = CheckListingPicture(good, Rules(), &cut);
  EXPECT_TRUE(cut_by_photo.cut_by_photo);
  EXPECT_FALSE(cut_by_photo.passed(Rules()));

  const ListingCheck empty = CheckListingPicture(MainPictureFile(std::nullopt, [](Image& canvas) {
    std::fill(canvas.bytes.begin(), canvas.bytes.end(), std::uint8_t{255});
  }), Rules());
  EXPECT_FALSE(empty.fill_percent);
  EXPECT_FALSE(empty.passed(Rules()));

  const ListingCheck text = CheckListingPicture(testing::Bytes("not a picture"), Rules());
  EXPECT_EQ(text.failure.kind, FailureKind::kUnsupported);
  EXPECT_FALSE(text.passed(Rules()));
}

// Over a scene, or with a shadow laid, the pixels cannot tell the product's
// bounds: the fill is taken from where it was laid, and the ring is not
// held to white.
TEST(CheckListingPicture, TheFillAsLaidWhereThePixelsCannotTellIt) {
  ListingRules over_scene = Rules();
  over_scene.background.reset();
  MadeFacts made;
  made.placement = ProductPlacement{0.5, 0, 0, 20, 30, 300, 240};
  const ListingCheck check = CheckListingPicture(MainPictureFile(std::nullopt, [](Image& canvas) {
    std::fill(canvas.bytes.begin(), canvas.bytes.end(), std::uint8_t{90});
  }), over_scene, &made);
  EXPECT_TRUE(check.fill_as_laid);
  EXPECT_DOUBLE_EQ(*check.fill_percent, 50);
  EXPECT_FALSE(check.ring_off_white);
  EXPECT_FALSE(check.touches_edge);
  over_scene.fill_percent = 50;
  EXPECT_TRUE(check.passed(over_scene));
}

}  // namespace
}  // namespace quorlin
