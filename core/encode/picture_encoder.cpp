/*
 * Picks a picture format from a file name's extension, flattens a blue-green-red-alpha picture
 * onto white, and hands a checked image to the encoder for its format, turning a memory failure
 * into no file.
 */
#include "core/encode/picture_encoder.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/encode/format_encoders.h"

namespace quorlin {

// Only the text after the last dot counts, so "a.tar.png" is PNG and a name ending in a dot is
// none.
std::optional<PictureFormat> PictureFormatFromName(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "png") return PictureFormat::kPng;
  if (extension == "jpg" || extension == "jpeg") return PictureFormat::kJpeg;
  if (extension == "bmp") return PictureFormat::kBmp;
  return std::nullopt;
}

std::optional<Image> OverWhite(const Image& bgra) {
  if (bgra.channels != 4) return std::nullopt;
  std::optional<Image> flat = NewImage(bgra.width, bgra.height, 3);
  if (!flat) return std::nullopt;
  for (std::int32_t y = 0; y < bgra.height; ++y) {
    const std::uint8_t* from = bgra.Row(y);
    std::uint8_t* to = flat->Row(y);
    for (std::int32_t x = 0; x < bgra.width; ++x) {
      // Alpha 0 gives (65025 + 127) / 255 = 255, white; alpha 255 gives (255c + 127) / 255 = c.
      const unsigned alpha = from[4 * x + 3];
      for (int c = 0; c < 3; ++c)
        to[3 * x + c] = static_cast<std::uint8_t>((from[4 * x + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  return flat;
}

std::optional<EncodedFile> EncodePicture(const Image& image, PictureFormat format, int jpeg_quality,
                                         PngEffort png_effort, JpegColour jpeg_colour) {
  // The encoders read height rows of stride bytes, each holding width * channels bytes.
  if (image.width < 1 || image.height < 1 ||
      image.bytes.size() < image.stride * static_cast<std::size_t>(image.height) ||
      image.stride < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels))
    return std::nullopt;
  // A bad_alloc from any encoder's buffers becomes none; other exceptions pass on.
  try {
    switch (format) {
      case PictureFormat::kPng: return encoder_internal::EncodePng(image, png_effort);
      case PictureFormat::kJpeg: return encoder_internal::EncodeJpeg(image, std::clamp(jpeg_quality, 1, 100), jpeg_colour);
      case PictureFormat::kBmp: return encoder_internal::EncodeBmp(image);
    }
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace quorlin
