#include "core/picture/decoder.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/panel_snapshot.h"
#include "tests/core/picture/encode_pictures.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string FixturePath(const std::string& name) { return std::string(QUORLIN_TEST_DATA) + "/picture/" + name; }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const char* FormName(PixelForm form) {
  switch (form) {
    case PixelForm::kOpaque24: return "opaque24";
    case PixelForm::kIndexed8: return "indexed8";
    case PixelForm::kMonochrome1: return "mono1";
    case PixelForm::kAlpha32: return "alpha32";
    case PixelForm::kIcon: return "icon";
  }
  return "?";
}

// The picture's pixels in the reference layout: indexed pixels resolved to
// their palette colour, so the comparison does not hang on how a tool
// numbered its palette.
Bytes ComparablePixels(const Picture& picture) {
  if (picture.form != PixelForm::kIndexed8) return Bytes(picture.pixels.begin(), picture.pixels.end());
  Bytes out;
  for (std::uint8_t index : picture.pixels) {
    out.insert(out.end(), picture.palette.begin() + index * 3, picture.palette.begin() + index * 3 + 3);
  }
  return out;
}

// Fixtures made by scripts/make_picture_fixtures.py, each beside the pixels
// that Pillow decodes from it.
class FixtureTest : public testing::TestWithParam<const char*> {};

TEST_P(FixtureTest, DecodesToTheReferencePixels) {
  const Bytes file = ReadFile(FixturePath(GetParam()));
  const Bytes reference = ReadFile(FixturePath(std::string(GetParam()) + ".ref"));
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(reference.empty());
  const auto header_end = std::find(reference.begin(), reference.end(), '\n');
  std::istringstream header(std::string(reference.begin(), header_end));
  std::string form;
  int width = 0, height = 0;
  header >> form >> width >> height;
  const Bytes expected(header_end + 1, reference.end());

  const std::optional<Picture> picture = DecodePicture(file);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(FormName(picture->form), form);
  EXPECT_EQ(picture->width, width);
  EXPECT_EQ(picture->height, height);
  ASSERT_EQ(picture->pixels.size(), static_cast<std::size_t>(width) * height * BytesPerPixel(picture->form));
  const Bytes actual = ComparablePixels(*picture);
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i] && mismatches++ < 5) {
      ADD_FAILURE() << "byte " << i << ": " << int(actual[i]) << " != " << int(expected[i]);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Picture, FixtureTest,
    testing::Values("bmp_24.bmp", "bmp_32.bmp", "bmp_8.bmp", "bmp_4_colours_used_0.bmp", "bmp_1.bmp",
                    "bmp_v5_palette.bmp", "bmp_negative_height.bmp", "jpeg_colour.jpg", "jpeg_grey.jpg",
                    "jpeg_progressive.jpg", "jpeg_cmyk.jpg", "png_rgba.png", "png_rgb.png", "png_grey.png",
                    "png_palette_transparent.png", "ico_pick_32.ico", "ico_last_entry.ico", "ico_24.ico",
                    "ico_32_alpha.ico", "ico_png.ico", "cur_4.cur", "gif_global.gif", "gif_interlaced.gif",
                    "gif_transparent.gif", "gif_small_frame.gif", "pcx_8.pcx", "pcx_1.pcx"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The screen keyer follows how finely a JPEG kept its colour: halved
// where the colour components have half the brightness's sampling, full
// where they have the same; grey has no colour to lose; PNG cannot say.
TEST(DecodePictureTest, JpegSaysHowFinelyItKeptItsColour) {
  using enum ColourSampling;
  const struct {
    test_pictures::JpegOptions options;
    ColourResolution expected;
  } cases[] = {
      {{.h_sampling = 2, .v_sampling = 2}, {kHalved, kHalved}},
      {{.h_sampling = 2, .v_sampling = 1}, {kHalved, kFull}},
      {{.h_sampling = 1, .v_sampling = 2, .progressive = true}, {kFull, kHalved}},
      {{.h_sampling = 1, .v_sampling = 1}, {kFull, kFull}},
      {{.h_sampling = 4, .v_sampling = 1}, {kUnknown, kFull}},
      {{.components = 1}, {kFull, kFull}},
      {{.components = 4}, {kUnknown, kUnknown}},
  };
  for (const auto& c : cases) {
    const std::optional<Picture> picture = DecodePicture(test_pictures::EncodeJpeg(c.options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->colour_resolution, c.expected)
        << c.options.components << " components, sampling " << c.options.h_sampling << " x " << c.options.v_sampling;
  }
  const std::optional<Picture> png = DecodePicture(test_pictures::EncodePng({}));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colour_resolution, ColourResolution{});
}

// A picture that is shrunk at once is decoded at libjpeg's scale of a
// half, a quarter or an eighth, the smallest that still covers the size it
// is shrunk to (one side of it exactly at the bound, never enlarged).
TEST(DecodePictureToFitTest, JpegDecodesAtTheSmallestScaleThatCoversTheFittedSize) {
  const struct {
    test_pictures::JpegOptions options;
    PictureSize bound;
    PictureSize decoded;
  } cases[] = {
      {{.width = 800, .height = 600}, {100, 100}, {100, 75}},  // an eighth, exactly the fitted size
      {{.width = 801, .height = 601}, {100, 100}, {101, 76}},  // scaled sides round up
      {{.width = 800, .height = 600}, {150, 150}, {200, 150}},  // an eighth would be 100 wide
      {{.width = 800, .height = 600}, {1000, 120}, {200, 150}},  // the height sets the factor
      {{.width = 800, .height = 600}, {399, 1000}, {400, 300}},
      {{.width = 800, .height = 600}, {401, 1000}, {800, 600}},  // a half is too small: whole
      {{.width = 800, .height = 600}, {800, 600}, {800, 600}},
      {{.width = 800, .height = 600}, {5000, 5000}, {800, 600}},
      {{.width = 800, .height = 600, .progressive = true}, {100, 100}, {100, 75}},
      {{.width = 800, .height = 600, .components = 1}, {100, 100}, {100, 75}},
      {{.width = 800, .height = 600, .components = 4}, {100, 100}, {100, 75}},
      {{.width = 5, .height = 3}, {1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    const Outcome<FittedPicture> fitted = DecodePictureToFit(test_pictures::EncodeJpeg(c.options), c.bound);
    ASSERT_TRUE(fitted);
    SCOPED_TRACE(testing::Message() << c.options.width << " x " << c.options.height << " in " << c.bound.width
                                    << " x " << c.bound.height);
    EXPECT_EQ(fitted->full.width, c.options.width);
    EXPECT_EQ(fitted->full.height, c.options.height);
    EXPECT_EQ(fitted->picture.width, c.decoded.width);
    EXPECT_EQ(fitted->picture.height, c.decoded.height);
    EXPECT_EQ(fitted->picture.pixels.size(), std::size_t{3} * c.decoded.width * c.decoded.height);
    const bool whole = c.decoded.width == c.options.width;
    // A scaled decode no longer says how finely the colour was kept.
    if (!whole) {
      EXPECT_EQ(fitted->picture.colour_resolution, ColourResolution{});
    }
  }
}

// At full size the picture is the whole decode's, byte for byte (what the
// export keys); other formats are always decoded whole.
TEST(DecodePictureToFitTest, WithoutScalingThePictureIsTheWholeDecode) {
  const Bytes files[] = {test_pictures::EncodeJpeg({.width = 64, .height = 48}), test_pictures::EncodePng({})};
  for (const Bytes& file : files) {
    const Outcome<Picture> whole = DecodePicture(file);
    const Outcome<FittedPicture> fitted = DecodePictureToFit(file, {8, 8});
    ASSERT_TRUE(whole);
    ASSERT_TRUE(fitted);
    if (file[0] == 0xFF) {
      EXPECT_EQ(fitted->picture.width, 8);  // an eighth of 64 x 48
      const Outcome<FittedPicture> big = DecodePictureToFit(file, {64, 48});
      ASSERT_TRUE(big);
      EXPECT_TRUE(big->picture.pixels == whole->pixels);
      EXPECT_EQ(big->picture.colour_resolution, whole->colour_resolution);
    } else {
      EXPECT_EQ(fitted->picture.width, whole->width);
      EXPECT_TRUE(fitted->picture.pixels == whole->pixels);
    }
    EXPECT_EQ(fitted->full.width, whole->width);
    EXPECT_EQ(fitted->full.height, whole->height);
  }
}

// libjpeg's scaled pixels are close to the mean of the whole decode's
// pixels they stand for: each d x d block's mean, within a few levels on
// average. The test picture's gradients wrap from 255 to 0, hard edges
// where the two reductions ring differently, so single pixels may differ
// more; a row, column or channel out of place would be far off everywhere.
TEST(DecodePictureToFitTest, ScaledPixelsAreCloseToTheWholeDecodesBlockMeans) {
  const Bytes file = test_pictures::EncodeJpeg({.width = 320, .height = 240, .quality = 92});
  const Outcome<Picture> whole = DecodePicture(file);
  ASSERT_TRUE(whole);
  for (const std::int32_t d : {2, 4, 8}) {
    const Outcome<FittedPicture> fitted = DecodePictureToFit(file, {320 / d, 240 / d});
    ASSERT_TRUE(fitted);
    ASSERT_EQ(fitted->picture.width, 320 / d);
    std::int64_t total = 0;
    for (std::int32_t y = 0; y < 240 / d; ++y)
      for (std::int32_t x = 0; x < 320 / d; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (std::int32_t v = 0; v < d; ++v)
            for (std::int32_t u = 0; u < d; ++u) sum += whole->pixels[3 * ((y * d + v) * 320 + x * d + u) + c];
          const int mean = (sum + d * d / 2) / (d * d);
          const int off = std::abs(mean - fitted->picture.pixels[3 * (y * (320 / d) + x) + c]);
          total += off;
        }
    const double average = static_cast<double>(total) / (3.0 * (320 / d) * (240 / d));
    EXPECT_LT(average, 8.0) << "at 1/" << d;
  }
}

// A file cut short says so at any scale, and damage fails as it does whole.
TEST(DecodePictureToFitTest, TruncatedAndMalformedFilesFailAsTheyDoWhole) {
  Bytes file = test_pictures::EncodeJpeg({.width = 400, .height = 300});
  Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
  const Outcome<FittedPicture> fitted = DecodePictureToFit(cut, {50, 50});
  ASSERT_TRUE(fitted);
  EXPECT_TRUE(fitted->picture.truncated);
  EXPECT_EQ(fitted->picture.width, 50);
  Bytes damaged = file;
  damaged.resize(40);
  EXPECT_EQ(DecodePictureToFit(damaged, {50, 50}).failure().kind, DecodePicture(damaged).failure().kind);
  EXPECT_EQ(DecodePictureToFit(Bytes{0xFF, 0xD8, 0xFF}, {50, 50}).failure().kind, FailureKind::kUnsupported);
}

TEST(DecodePictureTest, PngKeepsItsAlpha) {
  const std::optional<Picture> picture = DecodePicture(ReadFile(FixturePath("png_rgba.png")));
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->form, PixelForm::kAlpha32);
  // The fixture's alpha runs (13 * pixel number) mod 256.
  EXPECT_EQ(picture->pixels[3], 0);
  EXPECT_EQ(picture->pixels[4 * 5 + 3], 65);
}

TEST(DecodePictureTest, IconChoosesThe32PixelEntryWith16Colours) {
  const std::optional<Picture> picture = DecodePicture(ReadFile(FixturePath("ico_pick_32.ico")));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->form, PixelForm::kIcon);
  EXPECT_EQ(picture->width, 32);
  EXPECT_EQ(picture->height, 32);
  EXPECT_EQ(picture->pixels[3], 0) << "corner outside the AND mask's circle is transparent";
  EXPECT_EQ(picture->pixels[(16 * 32 + 16) * 4 + 3], 255);
}

// An icon file of one entry that holds `png`, its directory giving
// `width` x `height` (the bytes as stored: 0 stands for 256).
Bytes IconHoldingPng(std::uint8_t width, std::uint8_t height, const Bytes& png) {
  Bytes out = {0, 0, 1, 0, 1, 0};  // reserved, type 1 (icon), one entry
  out.insert(out.end(), {width, height, 0, 0});  // colour count, reserved
  out.insert(out.end(), {1, 0, 32, 0});          // planes, bits per pixel
  for (std::uint32_t value : {static_cast<std::uint32_t>(png.size()), 22u}) {  // image size, offset
    for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
  }
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

// A PNG entry must be the size its directory entry gives; a small file
// whose directory promises 256 x 256 cannot make the window decode a
// picture of many megapixels.
TEST(DecodePictureTest, IconPngEntryMustBeTheSizeItsDirectorySays) {
  using test_pictures::EncodePng;
  const struct {
    const char* name;
    std::uint8_t directory_width, directory_height;
    int png_width, png_height;
    bool decodes;
  } cases[] = {
      {"24 x 24 as the directory says", 24, 24, 24, 24, true},
      {"256 x 256 under a directory of 0", 0, 0, 256, 256, true},
      {"64 x 64 under a directory of 32", 32, 32, 64, 64, false},
      {"taller than the directory says", 16, 16, 16, 17, false},
      {"300 x 300 under a directory of 0", 0, 0, 300, 300, false},
      {"2048 x 2048 under a directory of 0", 0, 0, 2048, 2048, false},
  };
  for (const auto& c : cases) {
    const Bytes png = EncodePng({.width = c.png_width, .height = c.png_height, .colour_type = PNG_COLOR_TYPE_GRAY,
                                 .bit_depth = 1});
    const Bytes icon = IconHoldingPng(c.directory_width, c.directory_height, png);
    for (const VisibleArea shown : {kWholePicture, VisibleArea{112, 104}}) {
      const std::optional<Picture> picture = DecodePicture(icon, shown);
      ASSERT_EQ(picture.has_value(), c.decodes) << c.name;
      if (!picture) continue;
      // A cropped decode keeps the top-left part of the whole one.
      const std::optional<Picture> whole_png = DecodePicture(png);
      ASSERT_TRUE(whole_png.has_value());
      EXPECT_EQ(picture->form, PixelForm::kIcon);
      EXPECT_EQ(picture->width, std::min(c.png_width, shown.width)) << c.name;
      EXPECT_EQ(picture->height, std::min(c.png_height, shown.height)) << c.name;
      for (int y = 0; y < picture->height; ++y) {
        const auto row = whole_png->pixels.begin() + static_cast<std::ptrdiff_t>(y) * whole_png->width * 4;
        EXPECT_TRUE(std::equal(row, row + picture->width * 4,
                               picture->pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture->width * 4))
            << c.name << ", row " << y;
      }
    }
  }
}

// The format comes from the bytes; a name plays no part even when the file
// is read back from disk under a misleading one.
TEST(DecodePictureTest, FormatComesFromContentNotName) {
  const auto folder = std::filesystem::temp_directory_path();
  const struct {
    const char* fixture;
    const char* misleading_name;
    PixelForm form;
  } cases[] = {
      {"bmp_24.bmp", "quorlin_decoder_test.jpg", PixelForm::kOpaque24},
      {"jpeg_colour.jpg", "quorlin_decoder_test.bmp", PixelForm::kOpaque24},
      {"png_rgb.png", "quorlin_decoder_test.gif", PixelForm::kAlpha32},
  };
  for (const auto& c : cases) {
    const auto path = folder / c.misleading_name;
    const Bytes original = ReadFile(FixturePath(c.fixture));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(original.data()), original.size());
    const std::optional<Picture> from_misnamed = DecodePicture(ReadFile(path.string()));
    const std::optional<Picture> from_original = DecodePicture(original);
    std::filesystem::remove(path);
    ASSERT_TRUE(from_misnamed.has_value()) << c.fixture;
    EXPECT_EQ(from_misnamed->form, c.form) << c.fixture;
    EXPECT_EQ(from_misnamed->pixels, from_original->pixels) << c.fixture;
  }
}

// A panel snapshot (and so every saved panel file) decodes back to the
// panel's pixels exactly.
TEST(DecodePictureTest, PanelSnapshotDecodesPixelForPixel) {
  constexpr int kWidth = 112, kHeight = 104;
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 336);
  const ByteArray snapshot = MakePanelSnapshot(kWidth, kHeight, rgb);
  ASSERT_EQ(snapshot.size(), 34998u);

  const std::optional<Picture> picture = DecodePicture(snapshot.bytes());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->form, PixelForm::kOpaque24);
  ASSERT_EQ(picture->width, kWidth);
  ASSERT_EQ(picture->height, kHeight);
  for (std::size_t pixel = 0; pixel < kWidth * kHeight; ++pixel) {
    ASSERT_EQ(picture->pixels[pixel * 3], rgb[pixel * 3 + 2]) << pixel;
    ASSERT_EQ(picture->pixels[pixel * 3 + 1], rgb[pixel * 3 + 1]) << pixel;
    ASSERT_EQ(picture->pixels[pixel * 3 + 2], rgb[pixel * 3]) << pixel;
  }
}

// Interlacing only changes the order in which a PNG stores its rows, never
// the picture. (libpng's simplified interface in Debian 12 gets 16-bit
// interlaced files wrong; the decoder reads those rows itself.)
TEST(DecodePictureTest, InterlacedPngDecodesLikeTheSamePictureWithoutInterlacing) {
  for (int colour_type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
    for (int depth : {8, 16}) {
      for (double gamma : {0.0, 0.6}) {
        SCOPED_TRACE("colour type " + std::to_string(colour_type) + ", depth " + std::to_string(depth) +
                     ", gamma " + std::to_string(gamma));
        test_pictures::PngOptions options{.colour_type = colour_type, .bit_depth = depth, .gamma = gamma};
        const std::optional<Picture> plain = DecodePicture(test_pictures::EncodePng(options));
        options.interlaced = true;
        const std::optional<Picture> interlaced = DecodePicture(test_pictures::EncodePng(options));
        ASSERT_TRUE(plain.has_value());
        ASSERT_TRUE(interlaced.has_value());
        EXPECT_EQ(interlaced->pixels, plain->pixels);
      }
    }
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The address space a child process may still take, in bytes.
std::size_t AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Memory that runs out inside libpng or libjpeg is no damage in the file
// and is told as such. A child process leaves itself room for the shown
// pixels and a little more, so the libraries' working rows of a wide
// picture (a quarter of a megabyte and more each) cannot be had.
TEST(DecodePictureTest, MemoryThatRunsOutInsideTheLibrariesIsToldAsSuch) {
  const struct {
    const char* name;
    Bytes bytes;
    VisibleArea shown;
    std::size_t shown_bytes;  // the picture's pixels, 4 bytes each at most
  } cases[] = {
      {"PNG read whole", test_pictures::EncodePng({.width = 60000, .height = 1}), kWholePicture, 4 * 60000},
      {"PNG read in part", test_pictures::EncodePng({.width = 60000, .height = 2}), {8, 8}, 4 * 8 * 2},
      {"JPEG", test_pictures::EncodeJpeg({.width = 65000, .height = 16}), {8, 8}, 4 * 8 * 8},
  };
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Large blocks each a mapping of their own, of their own size.
      mallopt(M_MMAP_THRESHOLD, 64 * 1024);
      mallopt(M_TOP_PAD, 0);
      rlimit limit{};
      getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = AddressSpaceInUse() + (std::size_t{4} << 20);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      // Every small block the heap can still give is taken, each holding
      // the one before, and 64 KB of them given back.
      void* last = nullptr;
      while (void* block = std::malloc(4096)) {
        *static_cast<void**>(block) = last;
        last = block;
      }
      for (int i = 0; i < 16 && last != nullptr; ++i) {
        void* before = *static_cast<void**>(last);
        std::free(last);
        last = before;
      }
      limit.rlim_cur = AddressSpaceInUse() + c.shown_bytes + 8192;
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      const Outcome<Picture> picture = DecodePicture(c.bytes, c.shown);
      _exit(picture.has_value() ? 2 : picture.failure().kind == FailureKind::kOutOfMemory ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << " (1: another failure, 2: a picture, 3: no limit)";
  }
}
#endif

}  // namespace
}  // namespace quorlin
