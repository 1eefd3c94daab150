/*
 * Allocates images after checking their size, channel count and row alignment, and checks whether
 * an existing image's buffer covers what its fields promise. Both functions share the same picture
 * limits, so an image made here always passes ImageHolds for its own channel count.
 */
#include "core/image/image.h"

#include <new>

#include "core/picture/picture.h"

namespace quorlin {

namespace {

std::optional<Image> MakeImage(std::int64_t width, std::int64_t height, int channels, std::size_t row_alignment,
                               bool zeroed) {
  // All limits are checked before any allocation, so oversized requests cost nothing.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return std::nullopt;
  if (width * height > kMaxPicturePixels) return std::nullopt;
  if (channels != 1 && channels != 3 && channels != 4) return std::nullopt;
  if (row_alignment == 0 || row_alignment > 64) return std::nullopt;
  // Sides of at most 65535 and 4 channels: every product below fits easily.
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Rounds each row up to the alignment. For example, width 5 with 3 channels and alignment 4
  // gives a row of 15 and a stride of 16.
  const std::size_t stride = (row + row_alignment - 1) / row_alignment * row_alignment;
  Image image;
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  image.channels = channels;
  image.stride = stride;
  // Running out of memory becomes no image instead of an exception.
  try {
    if (zeroed) {
      image.bytes.assign(stride * static_cast<std::size_t>(height), 0);
    } else {
      image.bytes.resize(stride * static_cast<std::size_t>(height));
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::optional<Image> NewImage(std::int64_t width, std::int64_t height, int channels, std::size_t row_alignment) {
  return MakeImage(width, height, channels, row_alignment, true);
}

std::optional<Image> NewUnfilledImage(std::int64_t width, std::int64_t height, int channels,
                                      std::size_t row_alignment) {
  return MakeImage(width, height, channels, row_alignment, false);
}

bool ImageHolds(const Image& image, int channels) {
  if (image.channels != channels || image.width < 1 || image.height < 1 || image.width > kMaxPictureSide ||
      image.height > kMaxPictureSide || static_cast<std::int64_t>(image.width) * image.height > kMaxPicturePixels)
    return false;
  const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
  // Division avoids overflow. The first height-1 rows need a full stride each, and the last row
  // needs only its pixel bytes. For example, width 5, 3 channels, stride 16 and height 2 need 16 +
  // 15 = 31 bytes.
  return image.stride >= row && image.bytes.size() / image.stride >= static_cast<std::size_t>(image.height - 1) &&
         image.bytes.size() - static_cast<std::size_t>(image.height - 1) * image.stride >= row;
}

}  // namespace quorlin
