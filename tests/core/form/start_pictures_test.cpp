// The overlay's start picture stands on exactly the picker's initial key
// colour, so the composite works on the start state even with the tightest
// tolerance.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/key_mask.h"
#include "core/engine/panel_snapshot.h"
#include "core/form/main_form.h"
#include "core/panel/draw_panel.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

const PanelSpec& Panel(const MainForm& form, const char* name) {
  return *std::find_if(form.panels.begin(), form.panels.end(),
                       [name](const PanelSpec& panel) { return std::string(panel.name) == name; });
}

TEST(StartPictures, TheOverlaysBackdropDecodesToExactlyTheKeyColour) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  ASSERT_EQ(form->initial_key_colour, 16711680);
  const std::optional<Picture> subject = DecodePicture(Panel(*form, "画板2").start_picture);
  ASSERT_TRUE(subject.has_value());
  ASSERT_EQ(subject->width, 548);
  ASSERT_EQ(subject->height, 485);
  ASSERT_EQ(subject->form, PixelForm::kOpaque24);

  // Decoded pixels are blue, green, red: pure blue is 255, 0, 0.
  const std::vector<std::uint8_t> pure_blue = {255, 0, 0};
  auto pixel = [&](int x, int y) {
    const auto at = subject->pixels.begin() + 3 * (static_cast<std::ptrdiff_t>(y) * 548 + x);
    return std::vector<std::uint8_t>(at, at + 3);
  };
  for (auto [x, y] : {std::pair{0, 0}, std::pair{547, 0}, std::pair{0, 484}, std::pair{547, 484}, std::pair{274, 10}})
    EXPECT_EQ(pixel(x, y), pure_blue) << x << ", " << y;
  int backdrop = 0;
  for (int y = 0; y < 485; ++y)
    for (int x = 0; x < 548; ++x) backdrop += pixel(x, y) == pure_blue;
  EXPECT_GT(backdrop, 548 * 485 / 2);
}

TEST(StartPictures, ToleranceOneKeysTheOverlaysBackdrop) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  const PanelSpec& settings = Panel(*form, "画板2");
  const DrawPanel overlay(112, 104, settings.background_colour, settings.mode,
                          ByteArray(settings.start_picture.data(), settings.start_picture.size()));
  const ByteArray snapshot = overlay.TakeSnapshot();

  // Tolerance "1" blackens only pixels of exactly the key colour; the
  // default "100" also takes the backdrop's blends with the subject's edge.
  const ByteArray exact = BuildKeyMask(snapshot, "1", form->initial_key_colour, 112, 104);
  const ByteArray loose = BuildKeyMask(snapshot, "100", form->initial_key_colour, 112, 104);
  auto black = [](const ByteArray& mask) { return std::count(mask.data() + 54, mask.data() + mask.size(), 0); };
  EXPECT_GT(black(exact), black(loose) * 9 / 10);
  EXPECT_LE(black(exact), black(loose));
  // The fitted picture's corners (rows 2 and 100) are backdrop.
  for (auto [x, y] : {std::pair{0, 2}, std::pair{111, 2}, std::pair{0, 100}, std::pair{111, 100}})
    EXPECT_EQ(exact.At(SnapshotPixelPosition(112, 104, x, y)), 0) << x << ", " << y;
}

}  // namespace
}  // namespace quorlin
