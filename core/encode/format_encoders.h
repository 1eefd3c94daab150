#pragma once

// The per-format encoders behind EncodePicture. Not for use outside
// core/encode.

#include <cstddef>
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
// The same with the bands' size (filtered bytes, whole rows, at least one)
// and the number of threads given: a file's bytes depend on the first, never
// on the second. EncodePng takes bands of 4 MB and a thread per core.
Encoded EncodePngInBands(const Image& image, PngEffort effort, std::size_t band_bytes, unsigned threads);
Encoded EncodeJpeg(const Image& image, int quality, JpegColour colour);
Encoded EncodeBmp(const Image& image);

}  // namespace quorlin::encoder_internal
