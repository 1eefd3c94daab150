#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/picture/pixel_bytes.h"

namespace quorlin {

// A picture as full-size compositing works on it: rows top first, each
// `stride` bytes apart, with `channels` bytes a pixel: 3 for blue, green,
// red (the decoder's opaque form, which libjpeg and libpng write and read
// directly), 4 for blue, green, red, alpha, and 1 for a grey picture such as
// a mask or an opacity plane.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int channels = 3;
  std::size_t stride = 0;
  PixelBytes bytes;

  std::uint8_t* Row(std::int32_t y) { return bytes.data() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(std::int32_t y) const { return bytes.data() + static_cast<std::size_t>(y) * stride; }
};

// A zeroed image, rows padded to a multiple of `row_alignment` bytes (pixman
// wants 4). None when the size is outside the decoder's picture limits, the
// channel count is not 1, 3 or 4, or the memory cannot be had: the limits
// are checked before anything is allocated.
// Whether `image` has `channels` bytes a pixel, a size within the decoder's
// picture limits, and bytes for every row its stride promises.
bool ImageHolds(const Image& image, int channels);

std::optional<Image> NewImage(std::int64_t width, std::int64_t height, int channels, std::size_t row_alignment = 1);

// The same, its bytes left as the memory holds them (PixelBytes), for a
// caller that writes every byte before anyone reads one: zeroing a large
// picture first costs as much as writing it.
std::optional<Image> NewUnfilledImage(std::int64_t width, std::int64_t height, int channels,
                                      std::size_t row_alignment = 1);

}  // namespace quorlin
