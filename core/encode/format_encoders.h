#pragma once

// The per-format encoders behind EncodePicture. Not for use outside
// core/encode.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/image/image.h"

namespace quorlin::encoder_internal {

using Encoded = std::optional<EncodedFile>;

// PNG: the "up" filter, deflated in bands of rows on several threads (zlib
// level 1 for kQuick, HuffmanDeflate for kFastest); the bytes do not depend
// on the thread count.
Encoded EncodePng(const Image& image, PngEffort effort);
Encoded EncodeJpeg(const Image& image, int quality, JpegColour colour);
Encoded EncodeBmp(const Image& image);

}  // namespace quorlin::encoder_internal
