// PCX files: a 128-byte header, run-length encoded scan lines, and for
// 8-bit files a 256-colour palette at the end, introduced by the byte 12.

#include <algorithm>
#include <vector>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

constexpr std::uint64_t kHeaderSize = 128;
constexpr std::uint64_t kPaletteSize = 1 + 256 * 3;
constexpr std::uint8_t kPaletteMarker = 12;
// One run (two bytes) repeats a byte at most 63 times.
constexpr std::uint64_t kMaxRunExpansion = 32;

}  // namespace

std::optional<Picture> DecodePcx(Bytes bytes, VisibleArea shown) {
  ByteReader reader(bytes);
  reader.Skip(3);  // manufacturer, version, encoding: tested by the caller
  const std::uint8_t bits_per_pixel = reader.U8();
  const std::uint16_t x_min = reader.U16();
  const std::uint16_t y_min = reader.U16();
  const std::uint16_t x_max = reader.U16();
  const std::uint16_t y_max = reader.U16();
  reader.Seek(65);
  const std::uint8_t planes = reader.U8();
  const std::uint16_t bytes_per_line = reader.U16();
  if (!reader.ok() || bytes.size() < kHeaderSize) return std::nullopt;
  if (x_max < x_min || y_max < y_min) return std::nullopt;
  const std::int64_t width = std::int64_t{x_max} - x_min + 1;
  const std::int64_t height = std::int64_t{y_max} - y_min + 1;
  // Only one plane is understood; several planes (24-bit colour, 16 colours)
  // are no picture rather than a picture that draws nothing.
  if (planes != 1 || (bits_per_pixel != 8 && bits_per_pixel != 1)) return std::nullopt;
  if (bytes_per_line < (width * bits_per_pixel + 7) / 8) return std::nullopt;
  if (!PictureSizeAllowed(width, height)) return std::nullopt;

  Bytes encoded = bytes.subspan(kHeaderSize);
  Bytes palette;
  if (bits_per_pixel == 8) {
    // Without the marker there is no palette to show the pixels with.
    if (encoded.size() < kPaletteSize || encoded[encoded.size() - kPaletteSize] != kPaletteMarker) return std::nullopt;
    palette = encoded.last(kPaletteSize - 1);
    encoded = encoded.first(encoded.size() - kPaletteSize);
  }
  // Checked before allocating: even the densest runs could not fill the
  // rows the header declares from fewer bytes than this.
  const std::uint64_t decoded_bytes = std::uint64_t{bytes_per_line} * static_cast<std::uint64_t>(height);
  if (decoded_bytes > encoded.size() * kMaxRunExpansion) return std::nullopt;

  std::optional<Picture> picture = NewPicture(ShownSide(width, shown.width), ShownSide(height, shown.height),
                                              bits_per_pixel == 8 ? PixelForm::kIndexed8 : PixelForm::kMonochrome1);
  if (!picture) return std::nullopt;
  if (bits_per_pixel == 8) {
    for (int i = 0; i < 256; ++i) {
      picture->palette[i * 3] = palette[i * 3 + 2];
      picture->palette[i * 3 + 1] = palette[i * 3 + 1];
      picture->palette[i * 3 + 2] = palette[i * 3];
    }
  }

  // Runs may carry on from one scan line into the next, so the lines are
  // filled as one stream and copied out whenever one is complete. Data that
  // ends early leaves the remaining rows at index 0. Only the picture's own
  // rows and columns are kept, which may be the top-left part of the image.
  std::vector<std::uint8_t> line(bytes_per_line);
  std::size_t filled = 0;
  std::int64_t row = 0;
  auto emit_line = [&] {
    std::uint8_t* dst = picture->pixels.data() + static_cast<std::uint64_t>(row) * picture->width;
    if (bits_per_pixel == 8) {
      std::copy_n(line.begin(), picture->width, dst);
    } else {
      for (std::int64_t x = 0; x < picture->width; ++x) dst[x] = (line[x / 8] >> (7 - x % 8)) & 1;
    }
    ++row;
    filled = 0;
  };
  std::size_t position = 0;
  while (row < picture->height && position < encoded.size()) {
    std::uint8_t value = encoded[position++];
    std::size_t count = 1;
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (position >= encoded.size()) break;
      value = encoded[position++];
    }
    for (; count > 0 && row < picture->height; --count) {
      line[filled++] = value;
      if (filled == line.size()) emit_line();
    }
  }
  // A line cut short by the end of the data still shows what it holds.
  if (row < picture->height && filled > 0) {
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
    emit_line();
  }
  return picture;
}

}  // namespace quorlin::picture_internal
