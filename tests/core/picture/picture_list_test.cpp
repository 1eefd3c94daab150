/*
 * Checks the picture list's handle rules: loading picture bytes gives a nonzero handle that is
 * never handed out again, even after unloading. A loaded picture can be looked up until it is
 * unloaded. Input that holds no picture gives handle 0, and unloading or looking up 0 or an
 * unknown handle is harmless.
 */
#include "core/picture/picture_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace quorlin {
namespace {

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  // If the fixture cannot be opened, the stream fails and an empty vector comes back, so
  // LoadPicture gives 0 and the ASSERT_NE on the handle catches it.
  std::ifstream in(std::string(QUORLIN_TEST_DATA) + "/picture/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(PictureListTest, HandlesAreNonzeroDistinctAndNeverReused) {
  const auto bmp = ReadFixture("bmp_24.bmp");
  std::set<PictureHandle> seen;
  for (int i = 0; i < 5; ++i) {
    const PictureHandle handle = LoadPicture(bmp);
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " handed out twice";
    // Unloading right away (as the drop handler does) must not free the
    // handle for the next picture.
    if (i % 2 == 0) UnloadPicture(handle);
  }
  // Even-numbered handles were unloaded already, so this also relies on a repeated unload doing
  // nothing.
  for (PictureHandle handle : seen) UnloadPicture(handle);
}

TEST(PictureListTest, LookUpSeesThePictureUntilUnloaded) {
  const PictureHandle handle = LoadPicture(ReadFixture("gif_global.gif"));
  ASSERT_NE(handle, 0);
  const Picture* picture = LookUpPicture(handle);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->form, PixelForm::kIndexed8);
  EXPECT_EQ(picture->width, 20);

  UnloadPicture(handle);
  EXPECT_EQ(LookUpPicture(handle), nullptr);
  UnloadPicture(handle);  // the second unload does nothing
  EXPECT_EQ(LookUpPicture(handle), nullptr);
}

TEST(PictureListTest, NoPictureGivesHandleZeroAndZeroIsIgnored) {
  const char text[] = "plain text, no picture";
  const std::uint8_t seven[7] = {0x42, 0x4D, 0, 0, 0, 0, 0};
  EXPECT_EQ(LoadPicture({}), 0);
  // Seven bytes are too few to load, as the expected 0 shows.
  EXPECT_EQ(LoadPicture(std::span(seven)), 0);
  // sizeof text counts the terminating null too.
  EXPECT_EQ(LoadPicture(std::span(reinterpret_cast<const std::uint8_t*>(text), sizeof text)), 0);
  EXPECT_EQ(LookUpPicture(0), nullptr);
  UnloadPicture(0);
  // A handle that was never handed out is ignored, just as 0 is.
  UnloadPicture(987654321);
}

}  // namespace
}  // namespace quorlin
