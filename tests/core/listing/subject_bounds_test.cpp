#include "core/listing/subject_bounds.h"

#include <gtest/gtest.h>

#include "tests/core/listing/listing_test_support.h"

namespace quorlin {
namespace {

using testing::CutOut;
using testing::Inside;

Outcome<SubjectShape> ShapeOf(const CompositeResult& keyed) { return FindSubjectShape(keyed.picture, 3); }

// Haze, specks and dust around the product leave its bounds where they
// are; so do soft edges below a quarter opacity. A second part of the
// product as large as a button counts; one that is not joined but large
// enough counts too.
TEST(FindSubjectShape, TheProductsBoundsIgnoreHazeSpecksAndDust) {
  const PicturePart product{60, 40, 100, 70};
  const struct {
    const char* what;
    std::function<int(int, int)> alpha;
    PicturePart bounds;
  } cases[] = {
      {"residue around it", [&](int x, int y) { return testing::ProductWithResidue(product, 240, 180, x, y); },
       product},
      {"a soft edge: 60 px a step outside, 64 counts",
       [&](int x, int y) {
         if (Inside(product, x, y)) return 255;
         if (y >= 40 && y < 110 && x == 59) return 60;
         if (y >= 40 && y < 110 && x == 160) return 64;
         return 0;
       },
       PicturePart{60, 40, 101, 70}},
      {"a separate part of 20 x 4 beside it",
       [&](int x, int y) { return Inside(product, x, y) || Inside({180, 150, 20, 4}, x, y) ? 255 : 0; },
       PicturePart{60, 40, 140, 114}},
      {"a speck of 9 x 7 (under a hundredth of the product) beside it",
       [&](int x, int y) { return Inside(product, x, y) || Inside({180, 150, 9, 7}, x, y) ? 255 : 0; }, product},
      {"joined by a diagonal corner",
       [&](int x, int y) { return Inside(product, x, y) || Inside({160, 110, 3, 3}, x, y) ? 255 : 0; },
       PicturePart{60, 40, 103, 73}},
  };
  for (const auto& c : cases) {
    const Outcome<SubjectShape> shape = ShapeOf(CutOut(240, 180, c.alpha));
    ASSERT_TRUE(shape) << c.what;
    EXPECT_EQ(shape->bounds, c.bounds) << c.what;
    EXPECT_FALSE(shape->touches_frame()) << c.what;
  }
}

TEST(FindSubjectShape, NoProductInAPictureOfScreenHazeAndDust) {
  for (const auto& alpha : std::vector<std::function<int(int, int)>>{
           [](int, int) { return 0; },
           [](int, int) { return 63; },
           // dust of 6 x 6 over haze: under a 2000th of the picture
           [](int x, int y) { return testing::ProductWithResidue({}, 400, 300, x, y); },
       }) {
    const Outcome<SubjectShape> shape = ShapeOf(CutOut(400, 300, alpha));
    EXPECT_EQ(shape.failure().kind, FailureKind::kNoSubject);
  }
}

TEST(FindSubjectShape, SaysWhichEdgesOfThePhotoTheProductMeets) {
  const Outcome<SubjectShape> bottom_right =
      ShapeOf(CutOut(100, 80, [](int x, int y) { return x >= 30 && y >= 50 ? 255 : 0; }));
  EXPECT_FALSE(bottom_right->touches_left || bottom_right->touches_top);
  EXPECT_TRUE(bottom_right->touches_right && bottom_right->touches_bottom);
  const Outcome<SubjectShape> top = ShapeOf(CutOut(100, 80, [](int x, int y) { return x > 10 && x < 20 && y < 30; }));
  // Opacity 1 is no shape at all.
  EXPECT_FALSE(top);
  const Outcome<SubjectShape> top_left =
      ShapeOf(CutOut(100, 80, [](int x, int y) { return x < 20 && y < 30 ? 200 : 0; }));
  EXPECT_TRUE(top_left->touches_left && top_left->touches_top);
  EXPECT_FALSE(top_left->touches_right || top_left->touches_bottom);
}

// What the keyer left away from the product goes wholly transparent, and
// so does what is fainter than kFaintest beside it; the product's soft
// edge within kEdgeReach of its shape stays as it was.
TEST(ClearResidue, ClearsWhatLiesAwayFromTheProductAndKeepsItsSoftEdge) {
  const PicturePart product{60, 40, 100, 70};
  CompositeResult keyed = CutOut(240, 180, [&](int x, int y) {
    if (y == 75 && x >= 160 && x < 160 + kEdgeReach + 3) return 30;  // a soft edge running out to the right
    if (y == 76 && x >= 160 && x < 160 + kEdgeReach + 3) return int{kFaintest};
    return testing::ProductWithResidue(product, 240, 180, x, y);
  });
  const Outcome<SubjectShape> shape = ShapeOf(keyed);
  ASSERT_TRUE(shape);
  ClearResidue(keyed.picture, 3, *shape, PicturePart{0, 0, 240, 180});
  const auto alpha = [&](int x, int y) { return keyed.picture.Row(y)[4 * x + 3]; };
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 240; ++x) {
      const bool edge = (y == 75 || y == 76) && x >= 160 && x < 160 + kEdgeReach;
      ASSERT_EQ(alpha(x, y), Inside(product, x, y) ? 255 : edge ? (y == 75 ? 30 : kFaintest) : 0) << x << ", " << y;
    }

  // Only the region given is touched.
  CompositeResult again =
      CutOut(240, 180, [&](int x, int y) { return testing::ProductWithResidue(product, 240, 180, x, y); });
  ClearResidue(again.picture, 3, *shape, EdgeReachOf(*shape, 240, 180));
  EXPECT_EQ(again.picture.Row(5)[4 * 5 + 3], 12);
  EXPECT_EQ(again.picture.Row(40 - kEdgeReach - 1)[4 * 100 + 3], 12);
  EXPECT_EQ(again.picture.Row(40 - kEdgeReach)[4 * 100 + 3], 0);
}

}  // namespace
}  // namespace quorlin
