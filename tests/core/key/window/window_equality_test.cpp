// With the window's defaults, full-size compositing of a 112 x 104 subject
// and scene in tile mode gives the window's result panel byte for byte. The
// window's result is computed by the window's own core: its panels and its
// composite command.

#include <gtest/gtest.h>

#include <map>

#include "core/encode/picture_encoder.h"
#include "core/engine/composite_commands.h"
#include "core/key/window/window_composite.h"
#include "core/panel/draw_panel.h"
#include "core/picture/decoder.h"
#include "core/scene/scene.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;
using testing::Noise;

constexpr ColourValue kPureBlue = 16711680;
constexpr ColourValue kWhite = 0xFFFFFF;
constexpr ColourValue kBlack = 0;

// The window's four panels, as the form lays them out, driven by the
// window's composite command with the default tolerance and key colour.
class PanelWindow : public CompositeWindow {
 public:
  PanelWindow()
      : base_(112, 104, kWhite, BackgroundMode::kTile, {}),
        overlay_(112, 104, kWhite, BackgroundMode::kFit, {}),
        mask_(112, 104, kBlack, BackgroundMode::kFit, {}),
        result_(112, 104, kWhite, BackgroundMode::kTile, {}) {}

  DrawPanel& Panel(PanelId id) {
    switch (id) {
      case PanelId::kBase: return base_;
      case PanelId::kOverlay: return overlay_;
      case PanelId::kMask: return mask_;
      case PanelId::kResult: break;
    }
    return result_;
  }
  // A picture dropped onto a panel: cleared, decoded, drawn at (0, 0).
  void Drop(PanelId id, const std::vector<std::uint8_t>& file) {
    Panel(id).ClearPanel();
    Panel(id).DrawPicture(*DecodePicture(file), 0, 0);
  }

  ByteArray TakeSnapshot(PanelId id) override { return Panel(id).TakeSnapshot(); }
  void SetBackgroundPicture(PanelId id, const ByteArray& picture) override { Panel(id).SetBackgroundPicture(picture); }
  std::int32_t PanelWidth(PanelId id) override { return Panel(id).Width(); }
  std::int32_t PanelHeight(PanelId id) override { return Panel(id).Height(); }
  std::string ToleranceText() override { return "100"; }
  ColourValue KeyColour() override { return kPureBlue; }
  void ProcessPendingEvents() override {}
  bool IsOpen() override { return true; }

 private:
  DrawPanel base_, overlay_, mask_, result_;
};

// A subject on a noisy blue backdrop: backdrop pixels straddle the
// tolerance (channel distances 97 to 101 from the key), subject pixels are
// anything.
std::vector<std::uint8_t> SubjectFile() {
  Noise noise(7);
  const auto picture = testing::OpaquePicture(112, 104, [&](int x, int y) {
    const bool backdrop = (x - 56) * (x - 56) + (y - 52) * (y - 52) > 900;
    if (!backdrop) return Bgr{noise.Byte(), noise.Byte(), noise.Byte()};
    return Bgr{255 - 97 - static_cast<int>(noise.Next() % 5), 97 + static_cast<int>(noise.Next() % 5),
               static_cast<int>(noise.Next() % 101)};
  });
  Image image{picture.width, picture.height, 3, 3 * 112u, picture.pixels};
  const auto file = EncodePicture(image, PictureFormat::kBmp);
  return {file->begin(), file->end()};
}

std::vector<std::uint8_t> SceneFile(int width, int height, PictureFormat format, bool with_alpha = false) {
  Noise noise(11);
  std::optional<Image> image = NewImage(width, height, with_alpha ? 4 : 3);
  for (auto& byte : image->bytes) byte = static_cast<std::uint8_t>(noise.Byte());
  const auto file = EncodePicture(*image, format);
  return {file->begin(), file->end()};
}

// Full-size compositing of the same files with the window's defaults.
std::vector<std::uint8_t> FullSize(const std::vector<std::uint8_t>& subject_file,
                                   const std::vector<std::uint8_t>& scene_file) {
  std::unique_ptr<Scene> scene = Scene::FromPicture(*DecodePicture(scene_file));
  std::optional<Subject> subject = SubjectFromPicture(*DecodePicture(subject_file));
  const auto canvas = scene->Canvas(subject->bgr.width, subject->bgr.height, FitMode::kTile);
  CompositeOptions options;
  options.rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"));
  std::optional<CompositeResult> result = CompositeOverScene(std::move(*subject), *canvas, options);
  // A 112-pixel row needs no padding, so the BMP file is a panel snapshot.
  const auto file = EncodePicture(result->picture, PictureFormat::kBmp);
  return {file->begin(), file->end()};
}

TEST(FullSizeComposite, EqualsTheWindowsResultForDroppedPictures) {
  const auto subject = SubjectFile();
  const auto scene = SceneFile(112, 104, PictureFormat::kJpeg);
  PanelWindow window;
  window.Drop(PanelId::kBase, scene);
  window.Drop(PanelId::kOverlay, subject);
  RunCompositeCommand(window);
  const ByteArray panel4 = window.TakeSnapshot(PanelId::kResult);
  ASSERT_EQ(panel4.size(), 34998u);
  EXPECT_EQ(FullSize(subject, scene), panel4.bytes());
}

TEST(FullSizeComposite, TilesAndFlattensTheSceneAsTheBasePanelShowsItsBackground) {
  // A scene smaller than the panel, with transparency, as 画板1's tiled
  // background picture over its white.
  const auto subject = SubjectFile();
  const auto scene = SceneFile(30, 47, PictureFormat::kPng, /*with_alpha=*/true);
  PanelWindow window;
  window.SetBackgroundPicture(PanelId::kBase, ByteArray(scene));
  window.Drop(PanelId::kOverlay, subject);
  RunCompositeCommand(window);
  EXPECT_EQ(FullSize(subject, scene), window.TakeSnapshot(PanelId::kResult).bytes());
}

}  // namespace
}  // namespace quorlin
