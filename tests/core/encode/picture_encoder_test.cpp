#include "core/encode/picture_encoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/encode/format_encoders.h"
#include "core/engine/panel_snapshot.h"
#include "core/picture/decoder.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Noise;

Image NoiseImage(int width, int height, int channels) {
  Image image = *NewImage(width, height, channels);
  Noise noise(static_cast<std::uint32_t>(width * 31 + channels));
  for (auto& b : image.bytes) b = static_cast<std::uint8_t>(noise.Byte());
  return image;
}

TEST(PictureFormatFromName, ChoosesByExtensionInAnyCase) {
  EXPECT_EQ(PictureFormatFromName("a.png"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatFromName("dir.x/A.JPG"), PictureFormat::kJpeg);
  EXPECT_EQ(PictureFormatFromName("a.jpeg"), PictureFormat::kJpeg);
  EXPECT_EQ(PictureFormatFromName("a.Bmp"), PictureFormat::kBmp);
  EXPECT_EQ(PictureFormatFromName("a.gif"), std::nullopt);
  EXPECT_EQ(PictureFormatFromName("png"), std::nullopt);
}

TEST(EncodePicture, PngAndBmpDecodeBackExactly) {
  for (const int width : {1, 5, 112}) {
    const Image colour = NoiseImage(width, 3, 3);
    for (const PictureFormat format : {PictureFormat::kPng, PictureFormat::kBmp}) {
      const auto decoded = DecodePicture(*EncodePicture(colour, format));
      ASSERT_TRUE(decoded);
      ASSERT_EQ(decoded->width, width);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
          const int bpp = BytesPerPixel(decoded->form);
          const std::uint8_t* p = decoded->pixels.data() + (y * width + x) * bpp;
          ASSERT_EQ(testing::Bgr(p[0], p[1], p[2]), testing::PixelOf(colour, x, y));
        }
    }
    const Image bgra = NoiseImage(width, 2, 4);
    const auto decoded = DecodePicture(*EncodePicture(bgra, PictureFormat::kPng));
    EXPECT_EQ(decoded->form, PixelForm::kAlpha32);
    EXPECT_EQ(decoded->pixels, bgra.bytes);
  }
}

// Runs of one colour between stretches of noise, so that the run-length
// deflate of the fastest effort finds repeats, some across band seams.
Image PatchyImage(int width, int height, int channels) {
  Image image = NoiseImage(width, height, channels);
  Noise noise(static_cast<std::uint32_t>(height * 17 + channels));
  for (std::size_t i = 0; i < image.bytes.size();) {
    const std::size_t run = std::min<std::size_t>(noise.Byte() * 97 % 5000, image.bytes.size() - i);
    if (noise.Byte() % 2 == 0) std::fill_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(i), run, 40);
    i += run + 1;
  }
  return image;
}

// Every pixel of `decoded` is the image's, whatever form the decoder chose.
void ExpectSamePixels(const Picture& decoded, const Image& image) {
  ASSERT_EQ(decoded.width, image.width);
  ASSERT_EQ(decoded.height, image.height);
  const int bpp = BytesPerPixel(decoded.form);
  for (std::int32_t y = 0; y < image.height; ++y)
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = decoded.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * bpp;
      const std::uint8_t* q = image.Row(y) + static_cast<std::size_t>(x) * image.channels;
      for (int c = 0; c < std::min(bpp, 3); ++c) {
        ASSERT_EQ(p[c], q[image.channels == 1 ? 0 : c]) << x << ", " << y;
      }
      if (image.channels == 4) {
        ASSERT_EQ(p[3], q[3]) << x << ", " << y;
      }
    }
}

// PNGs are deflated in bands of about 4 MB on several threads and their
// chunks written without libpng, so libpng's decoder must read back exactly
// the image's pixels: across band seams (the 1500-pixel-wide colour picture
// has three bands, the alpha one two), for grey, colour and alpha, for both
// efforts, and in the same bytes every time.
TEST(EncodePicture, PngReadsBackExactlyAcrossBands) {
  for (const auto& [width, height, channels] :
       std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {7, 3, 1}, {5, 4, 3}, {1500, 2000, 3}, {1200, 1000, 4}}) {
    for (const PngEffort effort : {PngEffort::kQuick, PngEffort::kFastest}) {
      for (const Image& image : {NoiseImage(width, height, channels), PatchyImage(width, height, channels)}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height << " x " << channels << ", effort "
                                          << static_cast<int>(effort));
        const auto png = EncodePicture(image, PictureFormat::kPng, kDefaultJpegQuality, effort);
        ASSERT_TRUE(png);
        EXPECT_EQ(png, EncodePicture(image, PictureFormat::kPng, kDefaultJpegQuality, effort));
        // The bands laid end to end are one zlib stream whose checksum
        // holds (a decoder that stops at the last row never looks at it).
        const auto idat = std::search(png->begin(), png->end(), std::begin("IDAT"), std::end("IDAT") - 1);
        ASSERT_NE(idat, png->end());
        const std::uint32_t length = idat[-4] << 24 | idat[-3] << 16 | idat[-2] << 8 | idat[-1];
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * (1 + width * channels) + 1);
        uLongf got = static_cast<uLongf>(rows.size());
        ASSERT_EQ(uncompress(rows.data(), &got, &*(idat + 4), length), Z_OK);
        EXPECT_EQ(got, rows.size() - 1);
        const auto decoded = DecodePicture(*png);
        ASSERT_TRUE(decoded);
        ExpectSamePixels(*decoded, image);
      }
    }
  }
}

// The bands are shared out among the threads as they come free, so which
// thread deflates which band changes from run to run; the file must not.
// Small bands and more threads than this machine has cores make the
// threads meet at every band.
TEST(EncodePicture, PngBandsMakeOneFileOnAnyNumberOfThreads) {
  for (const PngEffort effort : {PngEffort::kQuick, PngEffort::kFastest}) {
    for (const Image& image : {NoiseImage(90, 61, 3), PatchyImage(90, 61, 4)}) {
      const std::size_t band_bytes = 3 * (1 + static_cast<std::size_t>(image.width) * image.channels);
      const auto alone = encoder_internal::EncodePngInBands(image, effort, band_bytes, 1);
      ASSERT_TRUE(alone);
      const auto decoded = DecodePicture(*alone);
      ASSERT_TRUE(decoded);
      ExpectSamePixels(*decoded, image);
      for (const unsigned threads : {2u, 3u, 8u})
        EXPECT_EQ(encoder_internal::EncodePngInBands(image, effort, band_bytes, threads), alone)
            << threads << " threads, effort " << static_cast<int>(effort);
    }
  }
}

TEST(EncodePicture, BmpOfPanelSizeIsAPanelSnapshot) {
  const Image image = NoiseImage(112, 104, 3);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 104; ++y)
    for (int x = 0; x < 112; ++x) {
      const auto c = testing::PixelOf(image, x, y);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
    }
  EXPECT_EQ(*EncodePicture(image, PictureFormat::kBmp), MakePanelSnapshot(112, 104, rgb).bytes());
}

TEST(EncodePicture, JpegIsCloseAndGreyMasksStayGrey) {
  Image smooth = *NewImage(64, 32, 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) std::fill_n(smooth.Row(y) + 3 * x, 3, static_cast<std::uint8_t>(x * 4));
  const auto decoded = DecodePicture(*EncodePicture(smooth, PictureFormat::kJpeg));
  ASSERT_TRUE(decoded);
  for (std::size_t i = 0; i < decoded->pixels.size(); ++i) ASSERT_NEAR(decoded->pixels[i], smooth.bytes[i], 4) << i;

  Image mask = *NewImage(4, 2, 1);
  mask.bytes = {0, 255, 0, 255, 255, 0, 255, 0};
  const auto png = DecodePicture(*EncodePicture(mask, PictureFormat::kPng));
  EXPECT_EQ(png->pixels[0], 0);
  EXPECT_EQ(png->pixels[4], 255);
  EXPECT_EQ(png->pixels[6], 255);
  EXPECT_TRUE(EncodePicture(mask, PictureFormat::kJpeg));
  EXPECT_FALSE(EncodePicture(NoiseImage(4, 4, 4), PictureFormat::kJpeg)) << "JPEG holds no alpha";
  EXPECT_FALSE(EncodePicture(NoiseImage(4, 4, 4), PictureFormat::kBmp));
}

// A main picture's white must decode as 255, 255, 255 wherever no edge is
// near: one red column in white, and every pixel more than 8 px from it.
// Whole colour keeps the red to its own 8 x 8 blocks at every quality;
// halved colour spreads it across its 16-pixel blocks.
TEST(EncodePicture, WholeColourJpegKeepsWhiteExactAwayFromAnEdge) {
  constexpr int kRed = 31;
  Image picture = *NewImage(48, 16, 3);
  std::fill(picture.bytes.begin(), picture.bytes.end(), 255);
  for (int y = 0; y < 16; ++y) picture.Row(y)[3 * kRed] = picture.Row(y)[3 * kRed + 1] = 0;
  // The pixels that are not exactly white after decoding, more than 8 px
  // from the red column.
  const auto off_white_far = [&](JpegColour colour, int quality) {
    const auto decoded = DecodePicture(*EncodePicture(picture, PictureFormat::kJpeg, quality, PngEffort::kFastest, colour));
    int count = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 48; ++x)
        if (std::abs(x - kRed) > 8)
          for (int c = 0; c < 3; ++c) count += decoded->pixels[(y * 48 + x) * 3 + c] != 255;
    return count;
  };
  for (int quality = 1; quality <= 100; ++quality) EXPECT_EQ(off_white_far(JpegColour::kFull, quality), 0) << quality;
  EXPECT_GT(off_white_far(JpegColour::kHalved, 92), 0);
  EXPECT_GT(off_white_far(JpegColour::kHalved, 30), 0);
}

// JPEG and BMP hold no alpha: a cut-out is laid over white first, opaque
// pixels kept, clear ones white, partial ones mixed with rounding.
TEST(OverWhite, MixesEachPixelWithWhiteByItsAlpha) {
  Image bgra = *NewImage(4, 1, 4);
  const std::uint8_t pixels[] = {10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128, 0, 0, 0, 1};
  std::copy(std::begin(pixels), std::end(pixels), bgra.Row(0));
  const std::optional<Image> flat = OverWhite(bgra);
  ASSERT_TRUE(flat);
  ASSERT_EQ(flat->channels, 3);
  const std::vector<std::uint8_t> got(flat->Row(0), flat->Row(0) + 12);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{10, 20, 30, 255, 255, 255, 127, 177, 227, 254, 254, 254}));
  // A picture without alpha is not one to flatten.
  EXPECT_FALSE(OverWhite(NoiseImage(2, 2, 3)));
  EXPECT_TRUE(HoldsTransparency(PictureFormat::kPng));
  EXPECT_FALSE(HoldsTransparency(PictureFormat::kJpeg));
  EXPECT_FALSE(HoldsTransparency(PictureFormat::kBmp));
}

}  // namespace
}  // namespace quorlin
