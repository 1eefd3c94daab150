/*
 * Builds 24-bit BMP snapshots of RGB pictures and finds pixels inside them. MakePanelSnapshot
 * checks the sizes and allocates the whole file. WriteSnapshotHeader then fills the 54 header
 * bytes, and the rows are copied bottom first with red and blue swapped. SnapshotStride gives the
 * padded row length that all three use, so SnapshotPixelPosition agrees with the layout
 * MakePanelSnapshot writes.
 */
#include "core/engine/panel_snapshot.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorlin {
namespace {

// BMP header fields are little-endian, low byte first: 0x1234 is stored as 0x34 then 0x12.
void PutU16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

}  // namespace

std::int64_t SnapshotStride(int width) {
  // Rounds 3 bytes per pixel up to a multiple of 4: width 5 gives (15 + 3) / 4 * 4 = 16.
  return (3 * static_cast<std::int64_t>(width) + 3) / 4 * 4;
}

void WriteSnapshotHeader(std::uint8_t* header, int width, int height) {
  const std::int64_t image_size = SnapshotStride(width) * height;
  std::fill(header, header + kSnapshotHeaderSize, std::uint8_t{0});
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, static_cast<std::uint32_t>(kSnapshotHeaderSize + image_size));
  PutU32(header + 10, kSnapshotHeaderSize);   // pixel data right after the headers
  PutU32(header + 14, 40);                    // BITMAPINFOHEADER
  PutU32(header + 18, static_cast<std::uint32_t>(width));
  PutU32(header + 22, static_cast<std::uint32_t>(height));  // positive: bottom-up
  PutU16(header + 26, 1);                     // planes
  PutU16(header + 28, 24);                    // bits per pixel
  PutU32(header + 34, static_cast<std::uint32_t>(image_size));
}

ByteArray MakePanelSnapshot(int width, int height, std::span<const std::uint8_t> rgb) {
  if (width < 1 || height < 1) return {};
  const std::int64_t stride = SnapshotStride(width);
  const std::int64_t image_size = stride * height;
  // The header's size fields are 32 bits wide.
  if (image_size > 0xFFFFFFFFLL - kSnapshotHeaderSize) return {};
  if (static_cast<std::int64_t>(rgb.size()) != 3LL * width * height) return {};

  ByteArray out;
  try {
    out = ByteArray(static_cast<std::size_t>(kSnapshotHeaderSize + image_size));
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* h = out.data();
  WriteSnapshotHeader(h, width, height);

  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  std::uint8_t* row_out = h + kSnapshotHeaderSize;
  // Output rows run bottom first, so input row height - 1 is stored right after the header.
  for (int y = height - 1; y >= 0; --y, row_out += stride) {
    const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* px = row_out;
    for (int x = 0; x < width; ++x, in += 3, px += 3) {
      px[0] = in[2];
      px[1] = in[1];
      px[2] = in[0];
    }
    // Pad bytes were zeroed with the array.
  }
  return out;
}

std::int64_t SnapshotPixelPosition(int width, int height, int x, int y) {
  // For example, width 2 and height 2 give a stride of 8, and pixel (0, 0) is in the last stored
  // row: 54 + 1 + 1 * 8 + 0 = 63.
  return kSnapshotHeaderSize + 1 + (static_cast<std::int64_t>(height) - 1 - y) * SnapshotStride(width) +
         3LL * x;
}

}  // namespace quorlin
