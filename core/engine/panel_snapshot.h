#pragma once

#include <cstdint>
#include <span>

#include "core/engine/byte_array.h"

namespace quorlin {

// A panel snapshot is a complete 24-bit BMP file image: a 14-byte file
// header, the 40-byte BITMAPINFOHEADER, no colour table, then rows of
// blue-green-red pixels stored bottom row first, each row padded with zero
// bytes to a multiple of 4.
inline constexpr int kSnapshotHeaderSize = 54;

// Bytes in one stored row of `width` pixels, padding included.
std::int64_t SnapshotStride(int width);

// Writes the 54 header bytes of a snapshot of width x height pixels at
// `header` (the size fields from the padded rows; the caller has checked
// that they fit 32 bits). Compression, resolutions and colour counts are 0.
void WriteSnapshotHeader(std::uint8_t* header, int width, int height);

// Builds the snapshot of a width x height picture given as red, green, blue
// bytes, rows top first (the panels' content buffer layout). Width and height
// must be at least 1 and `rgb` must hold width * height * 3 bytes; otherwise
// the result is an empty array, which is how a failed snapshot shows.
ByteArray MakePanelSnapshot(int width, int height, std::span<const std::uint8_t> rgb);

// 1-based position of the blue byte of pixel (x, y), y = 0 being the top row;
// green and red follow it.
std::int64_t SnapshotPixelPosition(int width, int height, int x, int y);

}  // namespace quorlin
