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

inline constexpr int kDefaultJpegQuality = 92;

// How the PNG encoder deflates. Both write the "up" filter and deflate in
// bands of rows on every core. kFastest, for batches: Huffman codes and
// runs of one byte only, five to fifteen times as fast as zlib's fastest
// settings on photographs for files about 1.07 times as large as libpng's
// adaptive filters at level 3 make. kQuick, for the window's export: zlib
// level 1, much slower than kFastest and about as small as libpng's
// files. Both are lossless; only the file's size and the time differ.
enum class PngEffort { kFastest, kQuick };

// A whole file's bytes, made without first being zeroed.
using EncodedFile = PixelBytes;

// Encodes an image as a complete file:
//   PNG  grey (1 channel), colour (3) or colour with alpha (4);
//   JPEG by libjpeg-turbo at `jpeg_quality` (1..100), 4:2:0, grey or colour;
//   BMP  24-bit, bottom row first, as the window's snapshots are written;
//        grey images are written as grey colours.
// None when the format cannot hold the image (alpha in JPEG or BMP) or the
// encoder fails (memory).
std::optional<EncodedFile> EncodePicture(const Image& image, PictureFormat format,
                                         int jpeg_quality = kDefaultJpegQuality,
                                         PngEffort png_effort = PngEffort::kFastest);

}  // namespace quorlin
