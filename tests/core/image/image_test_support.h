#pragma once

#include <cstdint>
#include <functional>

#include "core/image/image.h"
#include "core/image/subject.h"
#include "core/picture/picture.h"

namespace quorlin::testing {

struct Bgr {
  int b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bgr& c) {
  return out << "(b " << c.b << ", g " << c.g << ", r " << c.r << ")";
}

using BgrFunction = std::function<Bgr(int x, int y)>;

// A decoded opaque picture (blue, green, red), as the JPEG and BMP decoders
// give them.
inline Picture OpaquePicture(int width, int height, const BgrFunction& pixel) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.form = PixelForm::kOpaque24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bgr c = pixel(x, y);
      picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                                                   static_cast<std::uint8_t>(c.r)});
    }
  return picture;
}

inline Bgr PixelOf(const Image& image, int x, int y) {
  const std::uint8_t* p = image.Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(image.channels);
  return {p[0], p[1], p[2]};
}

inline Subject OpaqueSubject(int width, int height, const BgrFunction& pixel) {
  return *SubjectFromPicture(OpaquePicture(width, height, pixel));
}

// A scene with a different colour at every pixel (blue rises to the right,
// green downwards, red along the diagonals), so any scaling, cropping or
// misplaced row of it shows.
inline Image SceneImage(std::int32_t width, std::int32_t height) {
  Image image = *NewImage(width, height, 3);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.Row(y) + 3 * x;
      pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
      pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
      pixel[2] = static_cast<std::uint8_t>((x + y) % 256);
    }
  return image;
}

// A small deterministic generator, so a failure repeats.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int Byte() { return static_cast<int>(Next() & 0xFF); }

 private:
  std::uint32_t state_;
};

}  // namespace quorlin::testing
