#include "core/form/drop_effect.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

constexpr AllowedEffects kAll{true, true, true};
constexpr AllowedEffects kMoveLink{false, true, true};
constexpr AllowedEffects kLinkOnly{false, false, true};
constexpr AllowedEffects kCopyOnly{true, false, false};
constexpr AllowedEffects kNothing{};

TEST(ChooseDropEffect, FollowsTheKeysAndWhatTheSourceAllows) {
  struct Case {
    bool acceptable, ctrl, shift;
    AllowedEffects allowed;
    DropEffect expected;
  };
  const Case cases[] = {
      // No keys: the first allowed of copy, move, link.
      {true, false, false, kAll, DropEffect::kCopy},
      {true, false, false, kMoveLink, DropEffect::kMove},
      {true, false, false, kLinkOnly, DropEffect::kLink},
      {true, false, false, kNothing, DropEffect::kNone},
      // Ctrl asks for copy only, Shift for move only.
      {true, true, false, kAll, DropEffect::kCopy},
      {true, true, false, kMoveLink, DropEffect::kNone},
      {true, false, true, kAll, DropEffect::kMove},
      {true, false, true, kCopyOnly, DropEffect::kNone},
      // Ctrl+Shift refuses whatever is allowed (Qt would offer a link).
      {true, true, true, kAll, DropEffect::kNone},
      {true, true, true, kLinkOnly, DropEffect::kNone},
      // Data that is no file list is refused whatever the keys.
      {false, false, false, kAll, DropEffect::kNone},
      {false, true, false, kAll, DropEffect::kNone},
      {false, false, true, kAll, DropEffect::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDropEffect(c.acceptable, c.ctrl, c.shift, c.allowed), c.expected)
        << "acceptable " << c.acceptable << " ctrl " << c.ctrl << " shift " << c.shift << " allowed "
        << c.allowed.copy << c.allowed.move << c.allowed.link;
  }
}

// A drop never tells the source that the file was moved or linked: the
// source might then delete its original.
TEST(PerformedDropEffect, IsCopyWhenAllowedAndNeverMove) {
  struct Case {
    DropEffect chosen;
    AllowedEffects allowed;
    DropEffect expected;
  };
  const Case cases[] = {
      {DropEffect::kCopy, kAll, DropEffect::kCopy},
      {DropEffect::kMove, kAll, DropEffect::kCopy},  // Shift held
      {DropEffect::kMove, kMoveLink, DropEffect::kNone},
      {DropEffect::kLink, kLinkOnly, DropEffect::kNone},
      {DropEffect::kNone, kAll, DropEffect::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PerformedDropEffect(c.chosen, c.allowed), c.expected)
        << "chosen " << static_cast<int>(c.chosen) << " allowed " << c.allowed.copy << c.allowed.move << c.allowed.link;
  }
}

TEST(JoinDroppedPaths, OnePathAsItIsSeveralEachFollowedByCrLf) {
  const std::vector<std::string> none;
  const std::vector<std::string> one{"/home/user/图片/场景.jpg"};
  const std::vector<std::string> two{"/a.bmp", "/b.png"};
  EXPECT_EQ(JoinDroppedPaths(none), "");
  EXPECT_EQ(JoinDroppedPaths(one), "/home/user/图片/场景.jpg");
  EXPECT_EQ(JoinDroppedPaths(two), "/a.bmp\r\n/b.png\r\n");
}

}  // namespace
}  // namespace quorlin
