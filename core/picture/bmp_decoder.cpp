// BMP files: a 14-byte file header, a BITMAPINFOHEADER, an optional colour
// table and the pixel rows, stored bottom row first and padded to 4 bytes.

#include <algorithm>
#include <cstdlib>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

constexpr std::uint32_t kNoCompression = 0;
constexpr std::uint64_t kFileHeaderSize = 14;

bool SupportedDepth(std::uint16_t bit_count) {
  return HasColourTable(bit_count) || bit_count == 24 || bit_count == 32;
}

}  // namespace

std::optional<DibHeader> ReadDibHeader(ByteReader& reader) {
  DibHeader header;
  header.header_size = reader.U32();
  const std::int32_t width = reader.I32();
  const std::int32_t height = reader.I32();
  reader.U16();  // planes: always 1, and nothing depends on it
  header.bit_count = reader.U16();
  header.compression = reader.U32();
  reader.Skip(12);  // image size and resolution: not needed to decode
  header.colours_used = reader.U32();
  reader.Skip(4);  // important colours
  if (!reader.ok() || header.header_size < 40) return std::nullopt;
  // Widened first: the absolute value of INT32_MIN does not fit 32 bits.
  header.width = std::llabs(static_cast<long long>(width));
  header.height = std::llabs(static_cast<long long>(height));
  return header;
}

std::uint64_t ColourTableEntries(const DibHeader& header) {
  if (!HasColourTable(header.bit_count)) return 0;
  return header.colours_used != 0 ? header.colours_used : (std::uint64_t{1} << header.bit_count);
}

std::uint64_t DibStride(std::int64_t width, std::uint16_t bit_count) {
  // width is at most 65535 once the size is allowed, so this stays small.
  return ((static_cast<std::uint64_t>(width) * bit_count + 31) / 32) * 4;
}

ColourTable ReadColourTable(Bytes table, std::uint64_t entries) {
  ColourTable colours;
  const std::uint64_t usable = std::min<std::uint64_t>({entries, 256, table.size() / 4});
  for (std::uint64_t i = 0; i < usable; ++i) {
    colours.bgr[i][0] = table[i * 4];
    colours.bgr[i][1] = table[i * 4 + 1];
    colours.bgr[i][2] = table[i * 4 + 2];
  }
  return colours;
}

void ReadDibRows(Bytes rows, std::int64_t width, std::int64_t height, std::uint16_t bit_count,
                 const ColourTable& table, std::uint8_t* out, int out_channels) {
  ReadDibRows(rows, width, height, bit_count, table, out, out_channels, width, height);
}

void ReadDibRows(Bytes rows, std::int64_t width, std::int64_t height, std::uint16_t bit_count,
                 const ColourTable& table, std::uint8_t* out, int out_channels, std::int64_t shown_width,
                 std::int64_t shown_height) {
  const std::uint64_t stride = DibStride(width, bit_count);
  for (std::int64_t y = 0; y < shown_height; ++y) {
    // Stored bottom row first: picture row y is stored row height - 1 - y.
    const std::uint8_t* src = rows.data() + static_cast<std::uint64_t>(height - 1 - y) * stride;
    std::uint8_t* dst = out + static_cast<std::uint64_t>(y) * shown_width * out_channels;
    for (std::int64_t x = 0; x < shown_width; ++x, dst += out_channels) {
      switch (bit_count) {
        case 1:
        case 4:
        case 8: {
          const std::uint64_t bit = static_cast<std::uint64_t>(x) * bit_count;
          const unsigned shift = 8 - bit_count - (bit % 8);
          const unsigned index = (src[bit / 8] >> shift) & ((1u << bit_count) - 1);
          dst[0] = table.bgr[index][0];
          dst[1] = table.bgr[index][1];
          dst[2] = table.bgr[index][2];
          break;
        }
        case 24:
          dst[0] = src[x * 3];
          dst[1] = src[x * 3 + 1];
          dst[2] = src[x * 3 + 2];
          break;
        case 32:
          dst[0] = src[x * 4];
          dst[1] = src[x * 4 + 1];
          dst[2] = src[x * 4 + 2];
          break;
      }
      if (out_channels == 4) dst[3] = 255;
    }
  }
}

std::optional<Picture> DecodeBmp(Bytes bytes, VisibleArea shown) {
  ByteReader reader(bytes);
  reader.Skip(10);  // "BM", file size, two reserved words
  const std::uint32_t pixel_offset = reader.U32();
  const std::optional<DibHeader> header = ReadDibHeader(reader);
  if (!header || header->compression != kNoCompression || !SupportedDepth(header->bit_count)) return std::nullopt;
  // Height is taken as its absolute value and the rows are read bottom row
  // first even when a negative height marks them as stored top row first.
  if (!PictureSizeAllowed(header->width, header->height)) return std::nullopt;

  // The colour table follows the info header, whatever its version: with the
  // common 40-byte header that is right after the 54 bytes of headers, and
  // larger (V4, V5) headers push it further.
  const std::uint64_t table_offset = kFileHeaderSize + header->header_size;
  const std::uint64_t table_bytes = ColourTableEntries(*header) * 4;
  if (pixel_offset < table_offset + table_bytes) return std::nullopt;
  const std::uint64_t stride = DibStride(header->width, header->bit_count);
  const std::uint64_t pixel_bytes = stride * static_cast<std::uint64_t>(header->height);
  // Checked before any allocation: the file must hold every row it declares.
  if (pixel_offset > bytes.size() || bytes.size() - pixel_offset < pixel_bytes) return std::nullopt;

  ColourTable table;
  if (table_bytes != 0) table = ReadColourTable(bytes.subspan(table_offset), ColourTableEntries(*header));
  // Every row was checked to be there above, so a cropped picture refuses
  // exactly the files a whole one does; only the rows shown are converted.
  std::optional<Picture> picture = NewPicture(ShownSide(header->width, shown.width),
                                              ShownSide(header->height, shown.height), PixelForm::kOpaque24);
  if (!picture) return std::nullopt;
  ReadDibRows(bytes.subspan(pixel_offset, pixel_bytes), header->width, header->height, header->bit_count, table,
              picture->pixels.data(), 3, picture->width, picture->height);
  return picture;
}

}  // namespace quorlin::picture_internal
