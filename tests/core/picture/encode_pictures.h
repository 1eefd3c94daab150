#pragma once

// JPEG and PNG files of every kind the decoder meets, written by libjpeg and
// libpng themselves: the variants (subsampling, progressive and arithmetic
// coding, every PNG colour type and depth, transparency, gamma chunks) are
// too many to keep as fixture files, and large pictures would bloat the tree.
// The pixels are a smooth gradient with noise, so that filters, subsampling
// and gamma tables all see varied values.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace quorlin::test_pictures {

// The same pseudo-random pixels for the same size, on every platform.
inline std::vector<std::uint8_t> TestPixels(int width, int height, int channels, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t state = seed * 2654435761u + 12345u;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        const int smooth = (x * (3 + c) + y * (5 - c) * 2) % 256;
        const int noise = static_cast<int>(state >> 27) - 16;
        pixels[i++] = static_cast<std::uint8_t>(std::clamp(smooth + noise, 0, 255));
      }
    }
  }
  return pixels;
}

struct JpegOptions {
  int width = 37;
  int height = 29;
  int components = 3;  // 1 grey, 3 YCbCr, 4 CMYK
  int h_sampling = 2;  // of the first component; the others have 1
  int v_sampling = 2;
  bool progressive = false;
  bool arithmetic = false;
  unsigned restart_rows = 0;
  int quality = 85;
};

inline std::vector<std::uint8_t> EncodeJpeg(const JpegOptions& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(options.width);
  info.image_height = static_cast<JDIMENSION>(options.height);
  info.input_components = options.components;
  info.in_color_space = options.components == 1 ? JCS_GRAYSCALE : options.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.components == 3) {
    info.comp_info[0].h_samp_factor = options.h_sampling;
    info.comp_info[0].v_samp_factor = options.v_sampling;
  }
  if (options.progressive) jpeg_simple_progression(&info);
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  info.restart_in_rows = static_cast<int>(options.restart_rows);
  jpeg_start_compress(&info, TRUE);
  const std::vector<std::uint8_t> pixels = TestPixels(options.width, options.height, options.components);
  const std::size_t stride = static_cast<std::size_t>(options.width) * options.components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

struct PngOptions {
  int width = 23;
  int height = 19;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool transparency = false;  // a tRNS chunk: a few palette entries, or one colour
  double gamma = 0;           // a gAMA chunk with this file gamma, when not 0
  bool srgb = false;          // an sRGB chunk
  bool chromaticities = false;  // a cHRM chunk with other primaries than sRGB's
  bool interlaced = false;
};

inline std::vector<std::uint8_t> EncodePng(const PngOptions& options) {
  std::vector<std::uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, std::size_t length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(options.width), static_cast<png_uint_32>(options.height),
               options.bit_depth, options.colour_type,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int max_sample = (1 << options.bit_depth) - 1;
  if (options.colour_type == PNG_COLOR_TYPE_PALETTE) {
    const int entries = 1 << options.bit_depth;
    const std::vector<std::uint8_t> colours = TestPixels(entries, 1, 3, 7);
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) palette[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    png_set_PLTE(png, info, palette.data(), entries);
    if (options.transparency) {
      std::vector<png_byte> alpha;
      for (int i = 0; i < std::max(1, entries / 2); ++i) alpha.push_back(static_cast<png_byte>(i * 37 % 256));
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
  } else if (options.transparency) {
    png_color_16 colour{};
    colour.gray = static_cast<png_uint_16>(max_sample / 3);
    colour.red = static_cast<png_uint_16>(max_sample / 3);
    colour.green = static_cast<png_uint_16>(max_sample / 2);
    colour.blue = static_cast<png_uint_16>(max_sample);
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (options.gamma != 0) png_set_gAMA(png, info, options.gamma);
  if (options.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (options.chromaticities) png_set_cHRM(png, info, 0.3127, 0.3290, 0.70, 0.29, 0.20, 0.75, 0.14, 0.06);
  png_write_info(png, info);
  if (options.interlaced) png_set_interlace_handling(png);

  // Samples of up to 16 bits, packed by libpng for depths below 8; a few
  // rows and pixels take the transparent colour so that tRNS matters.
  const int channels = png_get_channels(png, info);
  const int sample_bytes = options.bit_depth == 16 ? 2 : 1;
  const std::vector<std::uint8_t> noise = TestPixels(options.width, options.height, channels * 2, 3);
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(options.height));
  std::size_t k = 0;
  for (int y = 0; y < options.height; ++y) {
    std::vector<std::uint8_t>& row = rows[y];
    for (int x = 0; x < options.width; ++x) {
      const bool transparent_colour = options.transparency && (x + y) % 5 == 0;
      for (int c = 0; c < channels; ++c, k += 2) {
        int value = ((noise[k] << 8) | noise[k + 1]) & 0xFFFF;
        value = static_cast<int>(static_cast<long>(value) * max_sample / 0xFFFF);
        if (transparent_colour && options.colour_type != PNG_COLOR_TYPE_PALETTE) {
          const bool grey = (options.colour_type & PNG_COLOR_MASK_COLOR) == 0;
          value = grey ? max_sample / 3 : c == 0 ? max_sample / 3 : c == 1 ? max_sample / 2 : max_sample;
        }
        if (sample_bytes == 2) row.push_back(static_cast<std::uint8_t>(value >> 8));
        row.push_back(static_cast<std::uint8_t>(value & 0xFF));
      }
    }
  }
  if (options.bit_depth < 8) png_set_packing(png);
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

}  // namespace quorlin::test_pictures
