// GIF files (87a and 89a): the logical screen descriptor, an optional global
// colour table, then a stream of blocks; the first image block is decoded.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

constexpr std::uint8_t kExtensionBlock = 0x21;
constexpr std::uint8_t kImageBlock = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr int kMaxCodes = 4096;  // LZW codes are at most 12 bits wide

// An LZW code of w bits stands for at most 2^w pixels (the table holds no
// longer strings), so image data yields the most pixels per byte at the
// widest codes: 4096 pixels for 12 bits.
constexpr std::uint64_t kMostPixelsPerDataByte = kMaxCodes * 8 / 12 + 1;

// Screens and images up to this many pixels take little memory and are
// decoded whatever their data. A larger claim must be one that the image data
// could fill: a file of a few bytes may not make the program allocate and
// fill hundreds of megabytes of background.
constexpr std::uint64_t kPixelsAllowedWithoutData = std::uint64_t{1} << 24;

bool DataCanHold(std::uint64_t width, std::uint64_t height, std::size_t data_bytes) {
  const std::uint64_t pixels = width * height;
  return pixels <= kPixelsAllowedWithoutData || pixels <= data_bytes * kMostPixelsPerDataByte;
}

struct ColourTableRgb {
  std::array<std::uint8_t, 256 * 3> rgb{};
  int entries = 0;
};

ColourTableRgb ReadTable(ByteReader& reader, std::uint8_t flags) {
  ColourTableRgb table;
  table.entries = 2 << (flags & 0x07);
  const Bytes stored = reader.Bytes(static_cast<std::uint64_t>(table.entries) * 3);
  std::copy(stored.begin(), stored.end(), table.rgb.begin());
  return table;
}

// The data sub-blocks of one block, joined. A stream that ends without its
// terminating empty block yields what it holds; `reader` fails then.
std::vector<std::uint8_t> JoinSubBlocks(ByteReader& reader) {
  std::vector<std::uint8_t> data;
  while (true) {
    const std::uint8_t length = reader.U8();
    if (!reader.ok() || length == 0) break;
    const Bytes block = reader.Bytes(std::min<std::uint64_t>(length, reader.remaining()));
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

bool SkipSubBlocks(ByteReader& reader) {
  while (true) {
    const std::uint8_t length = reader.U8();
    if (!reader.ok()) return false;
    if (length == 0) return true;
    reader.Skip(length);
  }
}

// Where the image's n-th stored row goes. Interlaced images store every 8th
// row from 0, every 8th from 4, every 4th from 2, then every 2nd from 1.
std::uint64_t DisplayRow(std::uint64_t stored_row, std::uint64_t height, bool interlaced) {
  if (!interlaced) return stored_row;
  const std::uint64_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
  if (stored_row < pass1) return stored_row * 8;
  stored_row -= pass1;
  if (stored_row < pass2) return stored_row * 8 + 4;
  stored_row -= pass2;
  if (stored_row < pass3) return stored_row * 4 + 2;
  stored_row -= pass3;
  return stored_row * 2 + 1;
}

// The stored position of display row `row`: the inverse of DisplayRow.
std::uint64_t StoredRow(std::uint64_t row, std::uint64_t height, bool interlaced) {
  if (!interlaced) return row;
  const std::uint64_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
  if (row % 8 == 0) return row / 8;
  if (row % 8 == 4) return pass1 + row / 8;
  if (row % 4 == 2) return pass1 + pass2 + row / 4;
  return pass1 + pass2 + pass3 + row / 2;
}

// Receives the image's pixels in stored order and writes those that fall
// inside the picture; the image sits at the picture's top-left corner. It is
// full once every stored row that lands inside the picture has arrived: when
// the picture keeps only the top of the screen, the rest of the data would
// change nothing that shows.
class PixelSink {
 public:
  PixelSink(Picture& picture, std::uint64_t width, std::uint64_t height, bool interlaced)
      : picture_(picture), width_(width), height_(height), interlaced_(interlaced) {
    const std::uint64_t rows_inside = std::min<std::uint64_t>(height, static_cast<std::uint64_t>(picture.height));
    std::uint64_t stored_rows = 0;
    for (std::uint64_t row = 0; row < rows_inside; ++row) {
      stored_rows = std::max(stored_rows, StoredRow(row, height, interlaced) + 1);
    }
    needed_ = stored_rows * width;
  }

  bool Full() const { return count_ >= needed_; }

  void Put(std::uint8_t index) {
    if (Full()) return;
    const std::uint64_t x = count_ % width_;
    const std::uint64_t y = DisplayRow(count_ / width_, height_, interlaced_);
    ++count_;
    if (x < static_cast<std::uint64_t>(picture_.width) && y < static_cast<std::uint64_t>(picture_.height)) {
      picture_.pixels[y * picture_.width + x] = index;
    }
  }

 private:
  Picture& picture_;
  std::uint64_t width_, height_, count_ = 0;
  std::uint64_t needed_ = 0;
  bool interlaced_;
};

// The strings an LZW code stands for, each kept as its last pixel and the
// code of the string before it.
class LzwTable {
 public:
  explicit LzwTable(int clear) {
    for (int code = 0; code < clear; ++code) {
      suffix_[code] = first_[code] = static_cast<std::uint8_t>(code);
      length_[code] = 1;
    }
  }

  // Defines the next code as `previous`'s string followed by `last`; the
  // table stops growing once it holds every 12-bit code.
  void Add(int& next, int previous, std::uint8_t last) {
    if (next >= kMaxCodes) return;
    prefix_[next] = static_cast<std::uint16_t>(previous);
    suffix_[next] = last;
    first_[next] = first_[previous];
    length_[next] = static_cast<std::uint16_t>(length_[previous] + 1);
    ++next;
  }

  std::uint8_t First(int code) const { return first_[code]; }

  // Unwinds the string back to front, then hands it over in order.
  void Emit(int code, PixelSink& sink) {
    const int string_length = length_[code];
    for (int i = string_length - 1; i >= 0; --i) {
      string_[i] = suffix_[code];
      code = prefix_[code];
    }
    for (int i = 0; i < string_length; ++i) sink.Put(string_[i]);
  }

 private:
  std::array<std::uint16_t, kMaxCodes> prefix_{};
  std::array<std::uint8_t, kMaxCodes> suffix_{};
  std::array<std::uint8_t, kMaxCodes> first_{};    // first pixel of each code's string
  std::array<std::uint16_t, kMaxCodes> length_{};  // length of each code's string
  std::array<std::uint8_t, kMaxCodes> string_{};
};

// Variable-width LZW as GIF uses it: codes packed least significant bit
// first, a clear code and an end code above the literal values, code width
// growing to 12 bits. Damaged or short data ends the image where it stops
// making sense; the pixels decoded so far stay.
void DecodeLzw(const std::vector<std::uint8_t>& data, int min_code_size, PixelSink& sink) {
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  LzwTable table(clear);
  int code_size = min_code_size + 1;
  int next = clear + 2;
  int previous = -1;
  std::uint32_t bits = 0;
  int bit_count = 0;
  std::size_t position = 0;

  while (!sink.Full()) {
    while (bit_count < code_size && position < data.size()) {
      bits |= static_cast<std::uint32_t>(data[position++]) << bit_count;
      bit_count += 8;
    }
    if (bit_count < code_size) return;
    const int code = static_cast<int>(bits & ((1u << code_size) - 1));
    bits >>= code_size;
    bit_count -= code_size;

    if (code == clear) {
      code_size = min_code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) return;

    if (previous < 0) {
      if (code > clear) return;  // only a literal may follow a clear code
    } else if (code < next) {
      table.Add(next, previous, table.First(code));
    } else if (code == next && next < kMaxCodes) {
      // The code being defined right now: the previous string plus its own
      // first pixel.
      table.Add(next, previous, table.First(previous));
    } else {
      return;
    }
    if (next == (1 << code_size) && code_size < 12) ++code_size;
    table.Emit(code, sink);
    previous = code;
  }
}

// Skips the extensions (graphic control, comments, application data) that
// come before the image; they change nothing here: a transparent index is
// shown in its palette colour. False when no image follows.
bool SkipToImage(ByteReader& reader) {
  while (true) {
    const std::uint8_t block = reader.U8();
    if (!reader.ok()) return false;
    if (block == kImageBlock) return true;
    if (block == kTrailer) return false;  // the file ends without an image
    if (block != kExtensionBlock) return false;
    reader.U8();  // extension label
    if (!SkipSubBlocks(reader)) return false;
  }
}

// The palette is the image's own table when it has one, else the global
// table. Outside the image the picture shows the screen's background
// colour, which the global table defines (black without one). With a local
// table that colour needs an index of its own: the first unused entry, or
// the closest entry when all 256 are taken. Sets the picture's palette
// (blue, green, red) and returns the background's index.
std::uint8_t SetPalette(Picture& picture, const ColourTableRgb& global, const ColourTableRgb* local,
                        std::uint8_t background) {
  std::array<std::uint8_t, 3> fill_rgb{};
  if (background < global.entries) {
    for (int c = 0; c < 3; ++c) fill_rgb[c] = global.rgb[background * 3 + c];
  }
  std::array<std::uint8_t, 256 * 3> rgb = local ? local->rgb : global.rgb;
  int fill = background;
  if (local && local->entries < 256) {
    fill = local->entries;
    for (int c = 0; c < 3; ++c) rgb[fill * 3 + c] = fill_rgb[c];
  } else if (local) {
    int best_distance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) distance += std::abs(rgb[i * 3 + c] - fill_rgb[c]);
      if (distance < best_distance) best_distance = distance, fill = i;
    }
  }
  for (int i = 0; i < 256; ++i) {
    picture.palette[i * 3] = rgb[i * 3 + 2];
    picture.palette[i * 3 + 1] = rgb[i * 3 + 1];
    picture.palette[i * 3 + 2] = rgb[i * 3];
  }
  return static_cast<std::uint8_t>(fill);
}

}  // namespace

std::optional<Picture> DecodeGif(Bytes bytes, VisibleArea shown) {
  ByteReader reader(bytes);
  reader.Skip(6);  // "GIF87a" or "GIF89a"
  const std::uint16_t screen_width = reader.U16();
  const std::uint16_t screen_height = reader.U16();
  const std::uint8_t screen_flags = reader.U8();
  const std::uint8_t background = reader.U8();
  reader.U8();  // pixel aspect ratio
  if (!reader.ok() || !PictureSizeAllowed(screen_width, screen_height)) return std::nullopt;
  ColourTableRgb global;
  if (screen_flags & 0x80) global = ReadTable(reader, screen_flags);
  if (!reader.ok()) return std::nullopt;

  if (!SkipToImage(reader)) return std::nullopt;

  reader.Skip(4);  // left and top: the image goes at the top-left corner
  const std::uint16_t image_width = reader.U16();
  const std::uint16_t image_height = reader.U16();
  const std::uint8_t image_flags = reader.U8();
  if (!reader.ok()) return std::nullopt;
  const bool has_local_table = image_flags & 0x80;
  const bool interlaced = image_flags & 0x40;
  ColourTableRgb local;
  if (has_local_table) local = ReadTable(reader, image_flags);
  const std::uint8_t min_code_size = reader.U8();
  if (!reader.ok() || min_code_size < 1 || min_code_size > 8) return std::nullopt;
  const std::vector<std::uint8_t> data = JoinSubBlocks(reader);
  if (!DataCanHold(screen_width, screen_height, data.size()) || !DataCanHold(image_width, image_height, data.size()))
    return std::nullopt;

  std::optional<Picture> picture = NewPicture(ShownSide(screen_width, shown.width),
                                              ShownSide(screen_height, shown.height), PixelForm::kIndexed8);
  if (!picture) return std::nullopt;

  const std::uint8_t fill = SetPalette(*picture, global, has_local_table ? &local : nullptr, background);
  std::fill(picture->pixels.begin(), picture->pixels.end(), fill);

  if (image_width != 0 && image_height != 0) {
    PixelSink sink(*picture, image_width, image_height, interlaced);
    DecodeLzw(data, min_code_size, sink);
    // Rows the data never reached show the background colour.
    picture->truncated = !sink.Full();
  }
  return picture;
}

}  // namespace quorlin::picture_internal
