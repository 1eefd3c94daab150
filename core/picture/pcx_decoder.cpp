// PCX files: a 128-byte header, run-length encoded scan lines, and for
// 8-bit files a 256-colour palette right after them, introduced by the byte
// 12.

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

// Reads `rows` run-length encoded scan lines from `encoded` and returns how
// many bytes of it they took. Runs may carry on from one scan line into the
// next, so the lines are filled as one stream and copied out whenever one is
// complete. Only the picture's own rows and columns are kept, which may be
// the top-left part of the image: the rest is still read, so that the end of
// the image data (where the palette follows) is known. Data that ends early
// leaves the remaining rows at index 0; a line cut short still shows what it
// holds.
std::size_t DecodeScanLines(Bytes encoded, std::uint16_t bytes_per_line, std::uint8_t bits_per_pixel,
                            std::int64_t rows, Picture& picture) {
  std::vector<std::uint8_t> line(bytes_per_line);
  std::size_t filled = 0;
  std::int64_t row = 0;
  auto emit_line = [&] {
    if (row < picture.height) {
      std::uint8_t* dst = picture.pixels.data() + static_cast<std::uint64_t>(row) * picture.width;
      if (bits_per_pixel == 8) {
        std::copy_n(line.begin(), picture.width, dst);
      } else {
        for (std::int64_t x = 0; x < picture.width; ++x) dst[x] = (line[x / 8] >> (7 - x % 8)) & 1;
      }
    }
    ++row;
    filled = 0;
  };
  std::size_t position = 0;
  while (row < rows && position < encoded.size()) {
    std::uint8_t value = encoded[position++];
    std::size_t count = 1;
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (position >= encoded.size()) break;
      value = encoded[position++];
    }
    for (; count > 0 && row < rows; --count) {
      line[filled++] = value;
      if (filled == line.size()) emit_line();
    }
  }
  if (row < rows && filled > 0) {
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
    emit_line();
  }
  return position;
}

// The 768 palette bytes behind a marker byte 12 at `at`; empty when the
// marker is not there or the data ends before the palette does.
Bytes PaletteAt(Bytes encoded, std::size_t at) {
  if (at >= encoded.size() || encoded.size() - at < kPaletteSize || encoded[at] != kPaletteMarker) return {};
  return encoded.subspan(at + 1, kPaletteSize - 1);
}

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

  const Bytes encoded = bytes.subspan(kHeaderSize);
  // Checked before allocating: even the densest runs could not fill the
  // rows the header declares from fewer bytes than this.
  const std::uint64_t decoded_bytes = std::uint64_t{bytes_per_line} * static_cast<std::uint64_t>(height);
  if (decoded_bytes > encoded.size() * kMaxRunExpansion) return std::nullopt;

  std::optional<Picture> picture = NewPicture(ShownSide(width, shown.width), ShownSide(height, shown.height),
                                              bits_per_pixel == 8 ? PixelForm::kIndexed8 : PixelForm::kMonochrome1);
  if (!picture) return std::nullopt;
  // A 1-bit picture has no palette after its data, so its reading stops at
  // the last row shown; an 8-bit one reads on to find where its palette is.
  if (bits_per_pixel == 1) {
    DecodeScanLines(encoded, bytes_per_line, bits_per_pixel, picture->height, *picture);
    return picture;
  }
  const std::size_t image_end = DecodeScanLines(encoded, bytes_per_line, bits_per_pixel, height, *picture);

  // The palette follows the byte 12 that ends the image data, and whatever
  // comes after it (a writer's padding, appended data) is none of the
  // picture's business.
  Bytes palette = PaletteAt(encoded, image_end);
  if (palette.empty()) {
    // No marker right behind the image data: writers that pad their scan
    // data, or data cut short, put the marker 769 bytes before the end of
    // the file, as PCX readers have always looked for it. The rows are then
    // decoded from the data in front of the palette alone, so that a short
    // image never takes palette bytes for pixels.
    if (encoded.size() < kPaletteSize) return std::nullopt;
    const std::size_t palette_start = encoded.size() - kPaletteSize;
    palette = PaletteAt(encoded, palette_start);
    // Without the marker there is no palette to show the pixels with.
    if (palette.empty()) return std::nullopt;
    std::fill(picture->pixels.begin(), picture->pixels.end(), 0);
    DecodeScanLines(encoded.first(palette_start), bytes_per_line, bits_per_pixel, height, *picture);
  }
  for (int i = 0; i < 256; ++i) {
    picture->palette[i * 3] = palette[i * 3 + 2];
    picture->palette[i * 3 + 1] = palette[i * 3 + 1];
    picture->palette[i * 3 + 2] = palette[i * 3];
  }
  return picture;
}

}  // namespace quorlin::picture_internal
