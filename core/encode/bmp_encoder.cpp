// BMP files: the 24-bit layout of the window's panel snapshots (14-byte
// file header, 40-byte BITMAPINFOHEADER, rows bottom first, padded to 4
// bytes). No library is needed for this fixed little format.

#include <algorithm>

#include "core/encode/format_encoders.h"
#include "core/engine/panel_snapshot.h"

namespace quorlin::encoder_internal {

Encoded EncodeBmp(const Image& image) {
  if (image.channels != 3 && image.channels != 1) return std::nullopt;
  const auto stride = static_cast<std::uint64_t>(SnapshotStride(image.width));
  const std::uint64_t data_size = stride * static_cast<std::uint64_t>(image.height);
  // The size fields are 32 bits wide.
  if (data_size > 0xFFFFFFFFu - kSnapshotHeaderSize) return std::nullopt;

  EncodedFile file(kSnapshotHeaderSize + data_size, 0);
  WriteSnapshotHeader(file.data(), image.width, image.height);

  std::uint8_t* out = file.data() + kSnapshotHeaderSize;
  for (std::int32_t y = image.height - 1; y >= 0; --y, out += stride) {
    const std::uint8_t* in = image.Row(y);
    if (image.channels == 3) {
      std::copy(in, in + 3 * static_cast<std::size_t>(image.width), out);
    } else {
      for (std::int32_t x = 0; x < image.width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
  }
  return file;
}

}  // namespace quorlin::encoder_internal
