#pragma once

#include <cstdint>
#include <optional>

#include "core/image/image.h"
#include "core/image/subject.h"

namespace quorlin {

// A rectangle of a picture's pixels: the part of a full-size result a
// preview at 100 % shows, which is keyed alone rather than the whole
// picture for every change of a control.
struct PicturePart {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::int32_t right() const { return left + width; }
  std::int32_t bottom() const { return top + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PicturePart&, const PicturePart&) = default;
};

// Where a part of a picture begins in the whole, for work whose result at a
// pixel depends on the pixel's place in the whole picture.
struct PartOrigin {
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// Whether `part` is a non-empty rectangle inside a width x height picture.
bool PartInside(const PicturePart& part, std::int32_t width, std::int32_t height);

// `part` grown by `margin` pixels on every side, then cut to a width x
// height picture.
PicturePart GrownPart(const PicturePart& part, std::int32_t margin, std::int32_t width, std::int32_t height);

// Copies of the pixels inside `part`. None when the part is not inside the
// picture or the memory cannot be had.
std::optional<Image> CopyPart(const Image& image, const PicturePart& part);
std::optional<Subject> CopyPart(const Subject& subject, const PicturePart& part);

// Keeps only the pixels inside `part` of `image`, in its own memory. False
// (and `image` unchanged) when the part is not inside the picture.
bool KeepPart(Image& image, const PicturePart& part);

}  // namespace quorlin
