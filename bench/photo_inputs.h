#pragma once

// The 24-megapixel photograph the export and preview benchmarks share: a
// 6000 x 4000 JPEG subject on a slightly uneven blue backdrop and a
// 6000 x 4000 JPEG scene, kept as a window's drop panels keep them.

#include <cstdint>
#include <span>

#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/image/image.h"

namespace quorlin::bench_photos {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr ColourValue kPureBlue = 16711680;

// A photograph-like picture: smooth shading with a little grain, and with
// `subject` a figure in the middle on a slightly uneven blue backdrop.
inline ByteArray PhotoJpeg(bool subject) {
  Image image = *NewImage(kWidth, kHeight, 3);
  std::uint32_t grain = 12345;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      grain = grain * 1664525u + 1013904223u;
      const int noise = static_cast<int>(grain >> 29);
      const int dx = x - kWidth / 2;
      const int dy = y - kHeight / 2;
      const bool figure = subject && dx * dx / 4 + dy * dy < 1400 * 1400;
      std::uint8_t* pixel = row + 3 * x;
      if (!subject) {
        pixel[0] = static_cast<std::uint8_t>(60 + x * 120 / kWidth + noise);
        pixel[1] = static_cast<std::uint8_t>(100 + y * 100 / kHeight + noise);
        pixel[2] = static_cast<std::uint8_t>(40 + (x + y) * 80 / (kWidth + kHeight) + noise);
      } else if (figure) {
        pixel[0] = static_cast<std::uint8_t>(70 + noise + (y & 63));
        pixel[1] = static_cast<std::uint8_t>(110 + noise + (x & 31));
        pixel[2] = static_cast<std::uint8_t>(190 + noise);
      } else {
        pixel[0] = static_cast<std::uint8_t>(235 + noise + y * 12 / kHeight);
        pixel[1] = static_cast<std::uint8_t>(10 + noise);
        pixel[2] = static_cast<std::uint8_t>(12 + noise);
      }
    }
  }
  const auto file = EncodePicture(image, PictureFormat::kJpeg);
  return ByteArray(file->data(), file->size());
}

inline const ExportInputs& Inputs() {
  static const ExportInputs inputs = [] {
    SourcePicture scene(std::span<const std::uint8_t>{});
    scene.Keep(PhotoJpeg(false), "scene.jpg");
    SourcePicture subject(std::span<const std::uint8_t>{});
    subject.Keep(PhotoJpeg(true), "subject.jpg");
    return ExportInputs{scene, subject, kPureBlue, "100"};
  }();
  return inputs;
}

}  // namespace quorlin::bench_photos
