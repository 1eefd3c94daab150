/*
 * Encodes a main picture and, for JPEG, lowers the quality by bisection until the file fits the
 * byte limit.
 */
#include "core/listing/size_limit.h"

#include <algorithm>

namespace quorlin {

Outcome<SizedFile> EncodeWithinLimit(const Image& picture, PictureFormat format, int quality,
                                     std::optional<std::uint64_t> max_bytes) {
  quality = std::clamp(quality, 1, 100);
  const auto encode = [&](int q) {
    return EncodePicture(picture, format, q, PngEffort::kQuick, JpegColour::kFull);
  };
  const auto fits = [&](const EncodedFile& file) { return !max_bytes || file.size() <= *max_bytes; };
  std::optional<EncodedFile> file = encode(quality);
  if (!file) return FailureKind::kOutOfMemory;
  // PNG and BMP take no quality, so a single encode decides, and the quality is reported as 0.
  if (format != PictureFormat::kJpeg) {
    if (!fits(*file)) return FailureKind::kOverSizeLimit;
    return SizedFile{std::move(*file), 0};
  }
  if (fits(*file)) return SizedFile{std::move(*file), quality};

  // The highest quality that fits lies in [low, high): low fits (once
  // tried), high does not.
  int low = std::min(kLowestListingQuality, quality);
  int high = quality;
  // For example, quality 70 that does not fit gives low = high = 70, leaving nothing lower to try.
  if (low == high) return FailureKind::kOverSizeLimit;
  std::optional<EncodedFile> best = encode(low);
  if (!best) return FailureKind::kOutOfMemory;
  if (!fits(*best)) return FailureKind::kOverSizeLimit;
  // For example, from quality 90 with low 70, 80 is tried; if it fits, low becomes 80 and 85 is
  // tried next. The loop ends when high - low is 1, and best already holds low's file.
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    std::optional<EncodedFile> tried = encode(middle);
    if (!tried) return FailureKind::kOutOfMemory;
    if (fits(*tried)) {
      low = middle;
      best = std::move(tried);
    } else {
      high = middle;
    }
  }
  return SizedFile{std::move(*best), low};
}

}  // namespace quorlin
