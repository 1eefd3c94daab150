#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/composite/image.h"

namespace quorlin {

enum class PictureFormat { kPng, kJpeg, kBmp };

// The format a file name asks for by its extension, in any case: ".png",
// ".jpg" or ".jpeg", ".bmp". None for any other name.
std::optional<PictureFormat> PictureFormatFromName(std::string_view file_name);

inline constexpr int kDefaultJpegQuality = 92;

// How hard the PNG encoder works. kBalanced: libpng's adaptive row filters
// with zlib at level 3, for batches (which keep every core busy with
// pictures of their own). kQuick: the "up" filter alone with zlib at
// level 1, deflated in bands of rows on every core, for someone waiting on
// one picture: several times as fast on a 6000 x 4000 photograph, and the
// file was no larger there. Both are lossless; only the file's size differs.
enum class PngEffort { kBalanced, kQuick };

// Encodes an image as a complete file:
//   PNG  by libpng: grey (1 channel), colour (3) or colour with alpha (4);
//   JPEG by libjpeg-turbo at `jpeg_quality` (1..100), 4:2:0, grey or colour;
//   BMP  24-bit, bottom row first, as the window's snapshots are written;
//        grey images are written as grey colours.
// None when the format cannot hold the image (alpha in JPEG or BMP) or the
// encoder fails (memory).
std::optional<std::vector<std::uint8_t>> EncodePicture(const Image& image, PictureFormat format,
                                                       int jpeg_quality = kDefaultJpegQuality,
                                                       PngEffort png_effort = PngEffort::kBalanced);

}  // namespace quorlin
