/*
 * Works on rectangular parts of images: checks that a part lies inside a picture, grows a part by
 * a margin, copies a part out, or shrinks an image to a part in place. Copies and kept parts come
 * out tightly packed, with the stride equal to width times channels. The Subject overload copies
 * colour and alpha with the same rectangle.
 */
#include "core/image/picture_part.h"

#include <algorithm>
#include <cstring>

namespace quorlin {

// Sums are taken in 64 bits so that a large left plus width cannot wrap round and pass the check.
bool PartInside(const PicturePart& part, std::int32_t width, std::int32_t height) {
  // In 64 bits: a hostile part's right edge must not wrap round.
  return !part.empty() && part.left >= 0 && part.top >= 0 &&
         static_cast<std::int64_t>(part.left) + part.width <= width &&
         static_cast<std::int64_t>(part.top) + part.height <= height;
}

// Edges are clamped to the picture. For example, part (10, 10, 20 x 20) with margin 16 in a 40 x
// 40 picture gives left 0, top 0, and right and bottom min(46, 40) = 40, so the result is 40 x 40.
PicturePart GrownPart(const PicturePart& part, std::int32_t margin, std::int32_t width, std::int32_t height) {
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{part.left} - margin, 0);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{part.top} - margin, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{part.left} + part.width + margin, width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{part.top} + part.height + margin, height);
  PicturePart grown;
  grown.left = static_cast<std::int32_t>(left);
  grown.top = static_cast<std::int32_t>(top);
  // A part lying wholly outside the picture ends up with zero width or height, not a negative one.
  grown.width = static_cast<std::int32_t>(std::max<std::int64_t>(right - left, 0));
  grown.height = static_cast<std::int32_t>(std::max<std::int64_t>(bottom - top, 0));
  return grown;
}

std::optional<Image> CopyPart(const Image& image, const PicturePart& part) {
  if (!PartInside(part, image.width, image.height)) return std::nullopt;
  Image copy;
  copy.width = part.width;
  copy.height = part.height;
  copy.channels = image.channels;
  // The source stride may include padding, but the copy keeps none.
  copy.stride = static_cast<std::size_t>(part.width) * static_cast<std::size_t>(image.channels);
  const std::size_t skip = static_cast<std::size_t>(part.left) * static_cast<std::size_t>(image.channels);
  // Rows appended to reserved room are written once, never zeroed first.
  copy.bytes.reserve(copy.stride * static_cast<std::size_t>(part.height));
  for (std::int32_t y = 0; y < part.height; ++y) {
    const std::uint8_t* row = image.Row(part.top + y) + skip;
    copy.bytes.insert(copy.bytes.end(), row, row + copy.stride);
  }
  return copy;
}

// Shrinks the image in place without a second buffer.
bool KeepPart(Image& image, const PicturePart& part) {
  if (!PartInside(part, image.width, image.height)) return false;
  const std::size_t stride = static_cast<std::size_t>(part.width) * static_cast<std::size_t>(image.channels);
  const std::size_t skip = static_cast<std::size_t>(part.left) * static_cast<std::size_t>(image.channels);
  // Each row moves to a place at or before where it was, so going down the
  // rows never overwrites one still to be moved.
  for (std::int32_t y = 0; y < part.height; ++y)
    std::memmove(image.bytes.data() + static_cast<std::size_t>(y) * stride, image.Row(part.top + y) + skip, stride);
  image.width = part.width;
  image.height = part.height;
  image.stride = stride;
  // The buffer is trimmed only after every row has been moved down.
  image.bytes.resize(stride * static_cast<std::size_t>(part.height));
  return true;
}

// The alpha plane is cut with the same rectangle. If that rectangle is not inside the alpha plane,
// the whole copy fails.
std::optional<Subject> CopyPart(const Subject& subject, const PicturePart& part) {
  std::optional<Image> bgr = CopyPart(subject.bgr, part);
  if (!bgr) return std::nullopt;
  Subject copy;
  copy.bgr = std::move(*bgr);
  copy.colour_resolution = subject.colour_resolution;
  if (subject.alpha) {
    copy.alpha = CopyPart(*subject.alpha, part);
    if (!copy.alpha) return std::nullopt;
  }
  return copy;
}

}  // namespace quorlin
