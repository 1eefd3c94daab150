// ICO and CUR files: a 6-byte header, a directory of 16-byte entries and the
// images they point to, each a bitmap without a file header (colour bits,
// then a 1-bit AND mask) or a complete PNG file.

#include <algorithm>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

constexpr std::uint64_t kDirectoryOffset = 6;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct DirectoryEntry {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t colour_count = 0;
  std::uint32_t image_offset = 0;
};

// The entry to show: the first 32-pixel entry with at least 16 colours
// (the look the panels were made for), else the last entry.
std::optional<DirectoryEntry> ChooseEntry(ByteReader& reader, std::uint16_t count) {
  DirectoryEntry last;
  for (std::uint16_t i = 0; i < count; ++i) {
    DirectoryEntry entry;
    entry.width = reader.U8();
    entry.height = reader.U8();
    entry.colour_count = reader.U8();
    reader.Skip(9);  // reserved, planes or hot spot, bit count or hot spot, image size
    entry.image_offset = reader.U32();
    if (!reader.ok()) return std::nullopt;
    if (entry.width == 32 && entry.colour_count >= 16) return entry;
    last = entry;
  }
  return last;
}

// A directory side as stored: one byte, in which 0 stands for 256.
std::uint32_t DirectorySide(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

// Whether a PNG image is the size its directory entry gives. Icon PNGs are
// at most 256 pixels a side and every writer states their size, so a PNG of
// any other size is refused before it is decoded: otherwise a small icon
// file could hold a PNG of many megapixels behind a directory that promises
// 256 x 256. The size is read from the PNG's header chunk (after the
// 8-byte signature: the chunk's length, "IHDR", then the big-endian width
// and height); libpng refuses a file whose header chunk is not there.
bool PngMatchesDirectory(Bytes png, const DirectoryEntry& entry) {
  constexpr std::uint8_t kHeaderChunk[] = {'I', 'H', 'D', 'R'};
  if (png.size() < 24 || !std::equal(std::begin(kHeaderChunk), std::end(kHeaderChunk), png.begin() + 12)) return false;
  const auto big_endian = [png](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           std::uint32_t{png[at + 3]};
  };
  return big_endian(16) == DirectorySide(entry.width) && big_endian(20) == DirectorySide(entry.height);
}

bool AnyAlpha(Bytes rows, std::uint64_t stride, std::int64_t width, std::int64_t height) {
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      if (rows[static_cast<std::uint64_t>(y) * stride + static_cast<std::uint64_t>(x) * 4 + 3] != 0) return true;
    }
  }
  return false;
}

std::optional<Picture> DecodeIconBitmap(Bytes image) {
  ByteReader reader(image);
  const std::optional<DibHeader> header = ReadDibHeader(reader);
  if (!header || header->compression != 0) return std::nullopt;
  const std::uint16_t depth = header->bit_count;
  if (!HasColourTable(depth) && depth != 24 && depth != 32) return std::nullopt;
  // The stored height counts the colour bits and the AND mask together.
  const std::int64_t width = header->width;
  const std::int64_t height = header->height / 2;
  if (!PictureSizeAllowed(width, height)) return std::nullopt;

  const std::uint64_t table_offset = header->header_size;
  const std::uint64_t table_bytes = ColourTableEntries(*header) * 4;
  const std::uint64_t colour_stride = DibStride(width, depth);
  const std::uint64_t mask_stride = DibStride(width, 1);
  const std::uint64_t colour_offset = table_offset + table_bytes;
  const std::uint64_t colour_bytes = colour_stride * static_cast<std::uint64_t>(height);
  const std::uint64_t mask_offset = colour_offset + colour_bytes;
  const std::uint64_t mask_bytes = mask_stride * static_cast<std::uint64_t>(height);
  if (colour_offset > image.size() || image.size() - colour_offset < colour_bytes) return std::nullopt;
  const Bytes colour_rows = image.subspan(colour_offset, colour_bytes);

  // 32-bit icons carry their own alpha channel, unless it is zero throughout
  // (older writers), in which case the AND mask says what is transparent.
  const bool own_alpha = depth == 32 && AnyAlpha(colour_rows, colour_stride, width, height);
  const bool has_mask = mask_offset <= image.size() && image.size() - mask_offset >= mask_bytes;
  if (!own_alpha && !has_mask) return std::nullopt;

  const ColourTable table = ReadColourTable(image.subspan(table_offset, table_bytes), ColourTableEntries(*header));
  std::optional<Picture> picture = NewPicture(width, height, PixelForm::kIcon);
  if (!picture) return std::nullopt;
  ReadDibRows(colour_rows, width, height, depth, table, picture->pixels.data(), 4);

  for (std::int64_t y = 0; y < height; ++y) {
    // Both the colour rows and the mask are stored bottom row first.
    std::uint8_t* dst = picture->pixels.data() + static_cast<std::uint64_t>(height - 1 - y) * width * 4;
    for (std::int64_t x = 0; x < width; ++x, dst += 4) {
      if (own_alpha) {
        dst[3] = colour_rows[static_cast<std::uint64_t>(y) * colour_stride + static_cast<std::uint64_t>(x) * 4 + 3];
      } else {
        const std::uint8_t mask_byte = image[mask_offset + static_cast<std::uint64_t>(y) * mask_stride + x / 8];
        const bool transparent = (mask_byte >> (7 - x % 8)) & 1;
        dst[3] = transparent ? 0 : 255;
      }
    }
  }
  return picture;
}

}  // namespace

std::optional<Picture> DecodeIcon(Bytes bytes, VisibleArea shown) {
  ByteReader reader(bytes);
  reader.Skip(4);  // reserved word and type (1 icon, 2 cursor), already tested
  const std::uint16_t count = reader.U16();
  if (!reader.ok() || count == 0) return std::nullopt;
  if (bytes.size() < kDirectoryOffset + kEntrySize * count) return std::nullopt;
  const std::optional<DirectoryEntry> entry = ChooseEntry(reader, count);
  if (!entry || entry->image_offset >= bytes.size()) return std::nullopt;

  // The image runs to the end of the file: the size in the directory is not
  // needed, and writers do not always get it right.
  const Bytes image = bytes.subspan(entry->image_offset);
  if (image.size() >= sizeof kPngSignature && std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) {
    // Modern icons store their large images as PNG files, decoded only as
    // far as they are shown, as PNG files are.
    if (!PngMatchesDirectory(image, *entry)) return std::nullopt;
    return DecodePng(image, PixelForm::kIcon, shown);
  }
  return DecodeIconBitmap(image);
}

}  // namespace quorlin::picture_internal
