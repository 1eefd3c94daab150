// A dropped picture is decoded only as far as its panel shows it. Whatever
// the format and its variant, the panel must then hold exactly what drawing
// the whole decode gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/form/load_dropped_picture.h"
#include "core/panel/draw_panel.h"
#include "core/picture/decoder.h"
#include "tests/core/picture/encode_pictures.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using test_pictures::EncodeJpeg;
using test_pictures::EncodePng;
using test_pictures::JpegOptions;
using test_pictures::PngOptions;

struct Sample {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Every picture fixture (BMP, JPEG, PNG, icons, GIF, PCX), then JPEG and PNG
// files of every variant whose decoding could differ row by row.
std::vector<Sample> AllSamples() {
  std::vector<Sample> samples;
  std::vector<std::filesystem::path> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUORLIN_TEST_DATA) + "/picture")) {
    if (entry.path().extension() != ".ref") fixtures.push_back(entry.path());
  }
  std::sort(fixtures.begin(), fixtures.end());
  for (const auto& path : fixtures) samples.push_back({path.filename().string(), testing::ReadFile(path.string())});

  const struct {
    const char* name;
    JpegOptions options;
  } jpegs[] = {
      {"jpeg 4:2:0", {}},
      {"jpeg 4:4:4", {.h_sampling = 1, .v_sampling = 1}},
      {"jpeg 4:2:2", {.h_sampling = 2, .v_sampling = 1}},
      {"jpeg 4:4:0", {.h_sampling = 1, .v_sampling = 2}},
      {"jpeg 4:1:1", {.h_sampling = 4, .v_sampling = 1}},
      {"jpeg grey", {.components = 1}},
      {"jpeg cmyk", {.components = 4}},
      {"jpeg progressive", {.progressive = true}},
      {"jpeg arithmetic", {.arithmetic = true}},
      {"jpeg progressive arithmetic", {.progressive = true, .arithmetic = true}},
      {"jpeg restart markers", {.restart_rows = 1}},
      {"jpeg larger than the panel", {.width = 301, .height = 233}},
      {"jpeg progressive larger than the panel", {.width = 150, .height = 190, .progressive = true}},
      {"jpeg 4:2:2 wide", {.width = 250, .height = 40, .h_sampling = 2, .v_sampling = 1}},
  };
  for (const auto& jpeg : jpegs) samples.push_back({jpeg.name, EncodeJpeg(jpeg.options)});

  // Every colour type at every depth it allows, with and without tRNS.
  const struct {
    int colour_type;
    std::vector<int> depths;
  } kinds[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},    {PNG_COLOR_TYPE_RGB, {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},     {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  for (const auto& kind : kinds) {
    for (int depth : kind.depths) {
      for (bool transparency : {false, true}) {
        if (transparency && (kind.colour_type & PNG_COLOR_MASK_ALPHA) != 0) continue;
        PngOptions options{.colour_type = kind.colour_type, .bit_depth = depth, .transparency = transparency};
        samples.push_back({"png type " + std::to_string(kind.colour_type) + " depth " + std::to_string(depth) +
                               (transparency ? " tRNS" : ""),
                           EncodePng(options)});
      }
    }
  }
  // The gamma cases: what the file states about its gamma decides how the
  // samples are converted to 8-bit sRGB.
  const struct {
    const char* name;
    PngOptions options;
  } pngs[] = {
      {"png gAMA 1/2.2", {.gamma = 1 / 2.2}},
      {"png gAMA 1.0", {.gamma = 1.0}},
      {"png gAMA 1/1.8 rgba", {.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .gamma = 1 / 1.8}},
      {"png gAMA 1.0 16-bit rgba", {.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .bit_depth = 16, .gamma = 1.0}},
      {"png gAMA 0.6 16-bit grey alpha", {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .bit_depth = 16, .gamma = 0.6}},
      {"png gAMA 1/2.2 16-bit grey", {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .gamma = 1 / 2.2}},
      {"png gAMA 0.7 palette tRNS",
       {.colour_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 4, .transparency = true, .gamma = 0.7}},
      {"png gAMA 1/2.2 grey tRNS", {.colour_type = PNG_COLOR_TYPE_GRAY, .transparency = true, .gamma = 1 / 2.2}},
      {"png sRGB", {.srgb = true}},
      {"png sRGB 16-bit rgb", {.bit_depth = 16, .srgb = true}},
      {"png cHRM and gAMA", {.gamma = 0.5, .chromaticities = true}},
      {"png interlaced", {.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .interlaced = true}},
      {"png interlaced grey 1-bit tRNS",
       {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .transparency = true, .interlaced = true}},
      {"png interlaced palette tRNS",
       {.colour_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 2, .transparency = true, .interlaced = true}},
      {"png interlaced 16-bit gAMA",
       {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .bit_depth = 16, .gamma = 0.6, .interlaced = true}},
      // Pictures narrower or lower than a pass's spacing leave passes empty.
      {"png interlaced 1 x 1", {.width = 1, .height = 1, .interlaced = true}},
      {"png interlaced 3 x 2", {.width = 3, .height = 2, .interlaced = true}},
      {"png interlaced 4 x 13", {.width = 4, .height = 13, .interlaced = true}},
      {"png interlaced 13 x 4", {.width = 13, .height = 4, .interlaced = true}},
      {"png interlaced larger than the panel", {.width = 140, .height = 117, .interlaced = true}},
      {"png larger than the panel", {.width = 150, .height = 120, .colour_type = PNG_COLOR_TYPE_RGB_ALPHA}},
      {"png 16-bit larger than the panel", {.width = 130, .height = 111, .bit_depth = 16, .gamma = 0.8}},
  };
  for (const auto& png : pngs) samples.push_back({png.name, EncodePng(png.options)});
  return samples;
}

// The panel sizes to drop on: the window's own, and sizes that cut the
// small fixtures in every direction (one pixel, rows only, columns only).
constexpr VisibleArea kPanelSizes[] = {{112, 104}, {1, 1}, {5, 3}, {3, 9}, {16, 2}, {2, 16}, {21, 64}};

// A background colour that no decoded pixel is likely to have, so that a
// picture drawn too small shows.
constexpr ColourValue kBackground = 0x5A3C1E;

TEST(CroppedDropTest, PanelEqualsTheWholeDecodeDrawnForEveryFormatAndVariant) {
  const testing::TempFolder folder;
  for (const Sample& sample : AllSamples()) {
    const std::string path = folder.File("dropped");
    testing::WriteFile(path, sample.bytes);
    const std::optional<Picture> whole_picture = DecodePicture(sample.bytes);
    ASSERT_TRUE(whole_picture.has_value()) << sample.name;

    for (const VisibleArea size : kPanelSizes) {
      SCOPED_TRACE(sample.name + " on " + std::to_string(size.width) + " x " + std::to_string(size.height));
      DrawPanel cropped(size.width, size.height, kBackground, BackgroundMode::kTopLeft, ByteArray());
      LoadDroppedPicture(cropped, path);

      // The drop as it was before: the whole picture decoded and drawn.
      DrawPanel whole(size.width, size.height, kBackground, BackgroundMode::kTopLeft, ByteArray());
      whole.ClearPanel();
      const PictureHandle handle = LoadPicture(sample.bytes);
      whole.DrawPicture(handle, 0, 0);
      UnloadPicture(handle);

      const std::vector<std::uint8_t> expected(whole.content().begin(), whole.content().end());
      const std::vector<std::uint8_t> actual(cropped.content().begin(), cropped.content().end());
      const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
      EXPECT_TRUE(mismatch.first == actual.end()) << "first difference at byte " << (mismatch.first - actual.begin());

      // And the decode did stop at the panel's edges.
      const std::optional<Picture> part = DecodePicture(sample.bytes, size);
      ASSERT_TRUE(part.has_value());
      EXPECT_EQ(part->width, std::min(whole_picture->width, size.width));
      EXPECT_EQ(part->height, std::min(whole_picture->height, size.height));
      EXPECT_EQ(part->form, whole_picture->form);
    }
  }
}

// The cut decode never reads below the rows it keeps, so damage down there
// goes unnoticed: a PNG cut short in its lower half, which a whole decode
// refuses, still shows its top on the panel, the same as the intact file.
TEST(CroppedDropTest, DamageBelowTheRowsShownIsNeverRead) {
  const std::vector<std::uint8_t> intact = EncodePng({.width = 40, .height = 400});
  const std::vector<std::uint8_t> cut_short(intact.begin(), intact.begin() + intact.size() * 6 / 10);
  EXPECT_FALSE(DecodePicture(cut_short).has_value());

  const VisibleArea panel{112, 104};
  const std::optional<Picture> from_intact = DecodePicture(intact, panel);
  const std::optional<Picture> from_cut_short = DecodePicture(cut_short, panel);
  ASSERT_TRUE(from_intact.has_value());
  ASSERT_TRUE(from_cut_short.has_value());
  EXPECT_EQ(from_cut_short->height, 104);
  EXPECT_EQ(from_cut_short->pixels, from_intact->pixels);
}

}  // namespace
}  // namespace quorlin
