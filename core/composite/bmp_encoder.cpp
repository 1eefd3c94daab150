// BMP files: the 24-bit layout of the window's panel snapshots (14-byte
// file header, 40-byte BITMAPINFOHEADER, rows bottom first, padded to 4
// bytes). No library is needed for this fixed little format.

#include "core/composite/picture_encoders.h"

namespace quorlin::encoder_internal {
namespace {

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

constexpr std::size_t kHeaderSize = 54;

}  // namespace

Encoded EncodeBmp(const Image& image) {
  if (image.channels != 3 && image.channels != 1) return std::nullopt;
  const std::uint64_t stride = (3 * static_cast<std::uint64_t>(image.width) + 3) / 4 * 4;
  const std::uint64_t data_size = stride * static_cast<std::uint64_t>(image.height);
  // The size fields are 32 bits wide.
  if (data_size > 0xFFFFFFFFu - kHeaderSize) return std::nullopt;

  std::vector<std::uint8_t> file(kHeaderSize + data_size, 0);
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(kHeaderSize + data_size));
  Put32(h + 10, kHeaderSize);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(image.width));
  Put32(h + 22, static_cast<std::uint32_t>(image.height));  // positive: bottom row first
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 34, static_cast<std::uint32_t>(data_size));

  std::uint8_t* out = h + kHeaderSize;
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
