#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/image/image.h"
#include "core/picture/pixel_bytes.h"

namespace quorlin {

enum class PictureFormat { kPng, kJpeg, kBmp };

// The format a file name asks for by its extension, in any case: ".png",
// ".jpg" or ".jpeg", ".bmp". None for any other name.
std::optional<PictureFormat> PictureFormatFromName(std::string_view file_name);

// Whether files of `format` keep a picture's transparency: PNG does, JPEG
// and BMP hold colour alone.
constexpr bool HoldsTransparency(PictureFormat format) { return format == PictureFormat::kPng; }

// A picture with alpha (blue, green, red, alpha) laid over white, for a
// format that cannot keep its transparency: a shop's pages are white, so a
// cut-out saved as JPEG or BMP looks there as it would as PNG. Each channel
// is (c * a + 255 * (255 - a) + 127) / 255, in integers, so every system
// writes the same bytes. None when memory fails or the picture has no alpha.
std::optional<Image> OverWhite(const Image& bgra);

inline constexpr int kDefaultJpegQuality = 92;

// How the PNG encoder deflates. Both write the "up" filter and deflate in
// bands of rows on every core. kFastest, for batches: Huffman codes and
// runs of one byte only, five to fifteen times as fast as zlib's fastest
// settings on photographs for files about 1.07 times as large as libpng's
// adaptive filters at level 3 make. kQuick, for the window's export: zlib
// level 1, much slower than kFastest and about as small as libpng's
// files. Both are lossless; only the file's size and the time differ.
enum class PngEffort { kFastest, kQuick };

// How a JPEG keeps colour. kHalved, libjpeg's default (4:2:0), keeps it at
// half the resolution across and down: photographs lose nothing visible,
// but an edge's colour spreads up to 16 pixels into whatever lies beside it.
// kFull (4:4:4) keeps it at every pixel, so only the 8 x 8 block an edge
// lies in is touched; a block that is wholly white then decodes to exactly
// 255, 255, 255 at every quality (where libjpeg's table for a low quality
// would bring white back as 253 or 254, its brightness DC step is made
// finer). A main picture on white needs both.
enum class JpegColour { kHalved, kFull };

// A whole file's bytes, made without first being zeroed.
using EncodedFile = PixelBytes;

// Encodes an image as a complete file:
//   PNG  grey (1 channel), colour (3) or colour with alpha (4);
//   JPEG by libjpeg-turbo at `jpeg_quality` (1..100), grey or colour, its
//        colour kept as `jpeg_colour` says;
//   BMP  24-bit, bottom row first, as the window's snapshots are written;
//        grey images are written as grey colours.
// None when the format cannot hold the image (alpha in JPEG or BMP) or the
// encoder fails (memory).
std::optional<EncodedFile> EncodePicture(const Image& image, PictureFormat format,
                                         int jpeg_quality = kDefaultJpegQuality,
                                         PngEffort png_effort = PngEffort::kFastest,
                                         JpegColour jpeg_colour = JpegColour::kHalved);

}  // namespace quorlin
