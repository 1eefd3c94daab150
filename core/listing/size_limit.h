#pragma once

#include <cstdint>
#include <optional>

#include "core/encode/picture_encoder.h"
#include "core/failure/failure.h"
#include "core/image/image.h"

namespace quorlin {

// Below this JPEG quality a main picture shows its compression (blocks on
// smooth colour, ringing at the outline); a picture that only fits its
// size limit lower down fails instead, saying why.
inline constexpr int kLowestListingQuality = 70;

struct SizedFile {
  EncodedFile file;
  int quality = 0;  // the JPEG quality it was written at; 0 for PNG and BMP
};

// Encodes a main picture (JPEG in whole colour, JpegColour::kFull, or PNG
// or BMP) within `max_bytes` when one is given. JPEG is written at
// `quality` when that fits, and otherwise at the highest quality below it
// that fits, found by bisection down to kLowestListingQuality (or
// `quality`, when that is lower): a file's size grows with its quality.
// PNG and BMP have no quality to give. Fails as kOverSizeLimit when even
// the lowest quality does not fit (for PNG and BMP: when the file does
// not), and as kOutOfMemory.
Outcome<SizedFile> EncodeWithinLimit(const Image& picture, PictureFormat format, int quality,
                                     std::optional<std::uint64_t> max_bytes);

}  // namespace quorlin
