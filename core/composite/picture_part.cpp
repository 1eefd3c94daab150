/*
 * Rectangle helpers for picture parts: whether a part lies within a picture, a part grown by a
 * margin and clipped to it, and copies of a part from an image or a subject. Edges are summed in
 * 64 bits so they cannot wrap.
 */
#include "core/composite/picture_part.h"

#include <algorithm>
#include <cstring>

namespace quorlin {

// An empty part is never inside. Example: left 10, width 20 in a picture 30 wide gives 30 <= 30,
// inside.
bool PartInside(const PicturePart& part, std::int32_t width, std::int32_t height) {
  // In 64 bits: a hostile part's right edge must not wrap round.
  return !part.empty() && part.left >= 0 && part.top >= 0 &&
         static_cast<std::int64_t>(part.left) + part.width <= width &&
         static_cast<std::int64_t>(part.top) + part.height <= height;
}

// Example: left 5, width 10, margin 8, picture width 20 gives left max(-3, 0) = 0 and right
// min(23, 20) = 20, so width 20; a part wholly outside comes out with size 0.
PicturePart GrownPart(const PicturePart& part, std::int32_t margin, std::int32_t width, std::int32_t height) {
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{part.left} - margin, 0);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{part.top} - margin, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{part.left} + part.width + margin, width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{part.top} + part.height + margin, height);
  PicturePart grown;
  grown.left = static_cast<std::int32_t>(left);
  grown.top = static_cast<std::int32_t>(top);
  grown.width = static_cast<std::int32_t>(std::max<std::int64_t>(right - left, 0));
  grown.height = static_cast<std::int32_t>(std::max<std::int64_t>(bottom - top, 0));
  return grown;
}

std::optional<Image> CopyPart(const Image& image, const PicturePart& part) {
  if (!PartInside(part, image.width, image.height)) return std::nullopt;
  std::optional<Image> copy = NewImage(part.width, part.height, image.channels);
  if (!copy) return std::nullopt;
  // Each row is copied with its own memcpy, starting skip bytes into the source row.
  const std::size_t row = static_cast<std::size_t>(part.width) * static_cast<std::size_t>(image.channels);
  const std::size_t skip = static_cast<std::size_t>(part.left) * static_cast<std::size_t>(image.channels);
  for (std::int32_t y = 0; y < part.height; ++y) std::memcpy(copy->Row(y), image.Row(part.top + y) + skip, row);
  return copy;
}

std::optional<Subject> CopyPart(const Subject& subject, const PicturePart& part) {
  std::optional<Image> bgr = CopyPart(subject.bgr, part);
  if (!bgr) return std::nullopt;
  Subject copy;
  copy.bgr = std::move(*bgr);
  if (subject.alpha) {
    // The alpha plane is cut at the same part, and a failed copy of either plane fails the whole
    // copy.
    copy.alpha = CopyPart(*subject.alpha, part);
    if (!copy.alpha) return std::nullopt;
  }
  return copy;
}

}  // namespace quorlin
