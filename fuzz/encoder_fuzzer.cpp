// The picture encoders (PNG in bands, JPEG, BMP) on arbitrary small images,
// and on images whose fields do not hold together.
//
// An image that holds together and is within a format's limits must be
// written, and its file must read back through the reference library
// (libpng, libjpeg) and through our own decoder:
//   PNG  exactly the image's pixels, the same file whatever the number of
//        threads (the bands are the same; only who deflates them differs);
//   JPEG the size given, our decoder's pixels exactly those libjpeg gives,
//        an 8 x 8 block wholly white still wholly white with full colour,
//        and every byte near the image's at quality 100 with full colour;
//   BMP  exactly the image's pixels (grey written as grey colours).
// An image that does not hold together (no pixels, too few bytes, a stride
// shorter than a row, two channels) or that a format cannot hold (alpha in
// JPEG or BMP, wider than libjpeg's 65500) is refused, never read past its
// bytes.
//
// An input is six bytes of settings, then the pixel data, repeated to fill
// the image:
//   0     bits 0-1 the format (PNG fastest, PNG quick, JPEG, BMP);
//         bits 2-3 the channels (1, 3, 4, or 2 which no encoder takes);
//         bit 4 JPEG's colour kept at every pixel; bits 5-7 the PNG
//         encoder's threads less one
//   1, 2  the width less one, little-endian (1 to 65536)
//   3     the height less one
//   4     JPEG's quality (1 to 100); for PNG the rows of a band less one
//         (bits 0-3; more when there would be more than eight bands)
//   5     bits 0-3 bytes of padding after each row; bit 4 the image's
//         bytes one short; bit 5 the stride one byte short of a row
// The image has at most 16384 pixels (a wider one is one row high), so
// each input is cheap and very wide images still reach JPEG's limit.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

// After <cstdio>: libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/encode/format_encoders.h"
#include "core/encode/picture_encoder.h"
#include "core/image/image.h"
#include "core/picture/decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorlin::Image;

constexpr std::int64_t kMostPixels = std::int64_t{1} << 14;
// libjpeg's own limit on a side.
constexpr std::int32_t kJpegMostSide = 65500;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "encoder_fuzzer: %s\n", what);
  std::abort();
}

// The image's pixels as blue, green, red (and alpha), top row first without
// padding: what a decoder gives back, for comparing.
Bytes PlainPixels(const Image& image) {
  Bytes plain;
  const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
  for (std::int32_t y = 0; y < image.height; ++y) plain.insert(plain.end(), image.Row(y), image.Row(y) + row);
  return plain;
}

// libpng's own reading of a PNG, as blue, green, red, alpha.
std::optional<Bytes> ReadWithLibpng(const quorlin::EncodedFile& file, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return std::nullopt;
  if (static_cast<std::int32_t>(png.width) != image.width || static_cast<std::int32_t>(png.height) != image.height) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_BGRA;
  Bytes pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  return pixels;
}

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->escape, 1); }
void JpegQuiet(j_common_ptr) {}

// libjpeg's own reading of a JPEG with its defaults, as blue, green, red,
// and whether it warned (data that ends early or is damaged).
struct JpegReading {
  Bytes pixels;
  std::int32_t width = 0, height = 0;
  bool warned = false;
};

bool RunJpegRead(jpeg_decompress_struct& info, const quorlin::EncodedFile& file, JpegReading& reading) {
  JpegError& error = *reinterpret_cast<JpegError*>(info.err);
  if (setjmp(error.escape) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  reading.width = static_cast<std::int32_t>(info.output_width);
  reading.height = static_cast<std::int32_t>(info.output_height);
  reading.pixels.resize(static_cast<std::size_t>(reading.width) * static_cast<std::size_t>(reading.height) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reading.pixels.data() + static_cast<std::size_t>(info.output_scanline) * reading.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  reading.warned = error.base.num_warnings != 0;
  return true;
}

std::optional<JpegReading> ReadWithLibjpeg(const quorlin::EncodedFile& file) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegErrorExit;
  error.base.output_message = JpegQuiet;
  JpegReading reading;
  const bool read = RunJpegRead(info, file, reading);
  jpeg_destroy_decompress(&info);
  if (!read) return std::nullopt;
  return reading;
}

// Our decoder's reading, checked for size and completeness.
quorlin::Picture ReadWithOurDecoder(const quorlin::EncodedFile& file, const Image& image, quorlin::PixelForm form) {
  auto picture = quorlin::DecodePicture(file);
  if (!picture) Fail("our decoder refuses the file");
  if (picture->truncated) Fail("our decoder finds the file cut short");
  if (picture->width != image.width || picture->height != image.height) Fail("our decoder reads another size");
  if (picture->form != form) Fail("our decoder reads another pixel form");
  return std::move(*picture);
}

// The image's pixel at `index` widened to blue, green, red, alpha.
void Widened(const Bytes& plain, int channels, std::size_t index, std::uint8_t out[4]) {
  const std::uint8_t* p = plain.data() + index * static_cast<std::size_t>(channels);
  for (int c = 0; c < 3; ++c) out[c] = p[channels == 1 ? 0 : c];
  out[3] = channels == 4 ? p[3] : 255;
}

void CheckPng(const Image& image, quorlin::PngEffort effort, std::size_t band_bytes, unsigned threads) {
  namespace internal = quorlin::encoder_internal;
  const auto file = internal::EncodePngInBands(image, effort, band_bytes, threads);
  if (!file) Fail("the PNG encoder refuses an image it can hold");
  const auto alone = internal::EncodePngInBands(image, effort, band_bytes, 1);
  if (!alone || *alone != *file) Fail("the PNG's bytes depend on the number of threads");

  const Bytes plain = PlainPixels(image);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const auto reference = ReadWithLibpng(*file, image);
  if (!reference) Fail("libpng refuses the PNG");
  if (image.width > quorlin::kMaxPictureSide) return;  // beyond what our decoder reads
  const quorlin::Picture ours = ReadWithOurDecoder(*file, image, quorlin::PixelForm::kAlpha32);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t want[4];
    Widened(plain, image.channels, i, want);
    if (!std::equal(want, want + 4, reference->data() + i * 4)) Fail("libpng reads other pixels");
    if (!std::equal(want, want + 4, ours.pixels.data() + i * 4)) Fail("our decoder reads other pixels from the PNG");
  }
}

void CheckJpeg(const Image& image, int quality, quorlin::JpegColour colour) {
  const auto file = quorlin::EncodePicture(image, quorlin::PictureFormat::kJpeg, quality,
                                           quorlin::PngEffort::kFastest, colour);
  const bool holds = image.channels != 4 && image.width <= kJpegMostSide;
  if (!holds) {
    if (file) Fail("the JPEG encoder writes an image JPEG cannot hold");
    return;
  }
  if (!file) Fail("the JPEG encoder refuses an image it can hold");
  const auto reference = ReadWithLibjpeg(*file);
  if (!reference) Fail("libjpeg refuses the JPEG");
  if (reference->warned) Fail("libjpeg warns about the JPEG");
  if (reference->width != image.width || reference->height != image.height) Fail("libjpeg reads another size");
  const quorlin::Picture ours = ReadWithOurDecoder(*file, image, quorlin::PixelForm::kOpaque24);
  if (!std::equal(reference->pixels.begin(), reference->pixels.end(), ours.pixels.begin(), ours.pixels.end()))
    Fail("our decoder reads other pixels than libjpeg");

  const Bytes plain = PlainPixels(image);
  const auto at = [&](std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x);
  };
  if (colour == quorlin::JpegColour::kFull) {
    // A block wholly white comes back wholly white, at any quality.
    for (std::int32_t top = 0; top + 8 <= image.height; top += 8)
      for (std::int32_t left = 0; left + 8 <= image.width; left += 8) {
        bool white = true;
        for (std::int32_t y = top; y < top + 8 && white; ++y)
          for (std::int32_t x = left; x < left + 8 && white; ++x) {
            std::uint8_t pixel[4];
            Widened(plain, image.channels, at(x, y), pixel);
            white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
          }
        if (!white) continue;
        for (std::int32_t y = top; y < top + 8; ++y)
          for (std::int32_t x = left; x < left + 8; ++x)
            for (int c = 0; c < 3; ++c)
              if (ours.pixels[at(x, y) * 3 + static_cast<std::size_t>(c)] != 255) Fail("a white block is not white");
      }
  }
  if (colour == quorlin::JpegColour::kFull && quality == 100) {
    // Only rounding is lost at quality 100; a channel or a row out of
    // place would be far off on arbitrary data.
    for (std::size_t i = 0; i < plain.size() / static_cast<std::size_t>(image.channels); ++i) {
      std::uint8_t want[4];
      Widened(plain, image.channels, i, want);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int{want[c]} - int{ours.pixels[i * 3 + static_cast<std::size_t>(c)]}) > 16)
          Fail("the JPEG at quality 100 is far from the image");
    }
  }
}

void CheckBmp(const Image& image) {
  const auto file = quorlin::EncodePicture(image, quorlin::PictureFormat::kBmp);
  if (image.channels == 4) {
    if (file) Fail("the BMP encoder writes alpha");
    return;
  }
  if (!file) Fail("the BMP encoder refuses an image it can hold");
  if (image.width > quorlin::kMaxPictureSide) return;
  const quorlin::Picture ours = ReadWithOurDecoder(*file, image, quorlin::PixelForm::kOpaque24);
  const Bytes plain = PlainPixels(image);
  for (std::size_t i = 0; i < plain.size() / static_cast<std::size_t>(image.channels); ++i) {
    std::uint8_t want[4];
    Widened(plain, image.channels, i, want);
    if (!std::equal(want, want + 3, ours.pixels.data() + i * 3)) Fail("the BMP reads back other pixels");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::span<const std::uint8_t> rest(data + 6, size - 6);
  const int format = data[0] & 3;
  constexpr int kChannels[4] = {1, 3, 4, 2};
  const int channels = kChannels[data[0] >> 2 & 3];
  const bool full_colour = (data[0] & 0x10) != 0;
  const unsigned threads = 1 + (data[0] >> 5);
  const std::int32_t width = 1 + (data[1] | data[2] << 8);
  const std::int32_t height =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(kMostPixels / width, 1, 1 + data[3]));
  const std::size_t padding = data[5] & 15;
  const bool bytes_short = (data[5] & 0x10) != 0;
  const bool stride_short = (data[5] & 0x20) != 0;

  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  image.stride = row + padding - (stride_short ? 1 : 0);
  image.bytes.resize(image.stride * static_cast<std::size_t>(height) - (bytes_short ? 1 : 0));
  for (std::size_t i = 0; i < image.bytes.size(); ++i) image.bytes[i] = rest.empty() ? 0 : rest[i % rest.size()];

  const bool holds = channels != 2 && image.stride >= row && !bytes_short;
  if (!holds) {
    for (int f = 0; f < 3; ++f)
      if (quorlin::EncodePicture(image, static_cast<quorlin::PictureFormat>(f))) Fail("an encoder takes a bad image");
    return 0;
  }
  switch (format) {
    case 0:
    case 1: {
      const auto effort = format == 0 ? quorlin::PngEffort::kFastest : quorlin::PngEffort::kQuick;
      // Eight bands at most: each costs a deflate stream of its own (zlib's
      // state is a quarter of a megabyte), and the seams between a few are
      // as good as between many.
      const std::size_t band_rows = std::max<std::size_t>(1 + (data[4] & 15), (height + 7) / 8);
      const std::size_t band_bytes = band_rows * (1 + row);
      CheckPng(image, effort, band_bytes, threads);
      break;
    }
    case 2:
      CheckJpeg(image, 1 + data[4] % 100,
                full_colour ? quorlin::JpegColour::kFull : quorlin::JpegColour::kHalved);
      break;
    default: CheckBmp(image); break;
  }
  return 0;
}
