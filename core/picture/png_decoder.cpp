// PNG files, decoded by libpng's simplified reading interface.

#include <png.h>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

// Deflate cannot expand data more than about 1032 times, and every PNG row
// holds a filter byte and at least one bit per pixel. A file too small to
// hold that for the size its header claims is refused before its pixels are
// allocated, which takes the sting out of small files declaring huge sizes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

bool DataCanHold(std::uint64_t width, std::uint64_t height, std::size_t file_size) {
  const std::uint64_t least_raw_bytes = height * (1 + (width + 7) / 8);
  return least_raw_bytes <= file_size * kMaxDeflateRatio;
}

}  // namespace

std::optional<Picture> DecodePng(Bytes bytes, PixelForm form) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;

  if (!PictureSizeAllowed(image.width, image.height) || !DataCanHold(image.width, image.height, bytes.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::optional<Picture> picture = NewPicture(image.width, image.height, form);
  if (!picture) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Eight bits each of blue, green, red and alpha, alpha not premultiplied;
  // a row stride of 0 means rows packed top first, the picture's layout.
  image.format = PNG_FORMAT_BGRA;
  const bool decoded = png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);  // already released by libpng in most cases; harmless then
  if (!decoded) return std::nullopt;
  return picture;
}

}  // namespace quorlin::picture_internal
