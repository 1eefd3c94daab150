// Data that is no picture, or only part of one. None of it may crash, hang
// or allocate without bound; each case either gives no picture or, where the
// data is merely cut short, the part that is there.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/picture/decoder.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_TEST_DATA) + "/picture/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put16(Bytes& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

struct BmpFields {
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t pixel_offset = 54;
  std::size_t pixel_bytes = 16;  // two rows of two 24-bit pixels, padded
};

Bytes Bmp(const BmpFields& f) {
  Bytes out = {'B', 'M'};
  Put32(out, 0);                // file size: not relied on
  Put32(out, 0);                // reserved
  Put32(out, f.pixel_offset);
  Put32(out, 40);               // info header size
  Put32(out, static_cast<std::uint32_t>(f.width));
  Put32(out, static_cast<std::uint32_t>(f.height));
  Put16(out, 1);                // planes
  Put16(out, f.bit_count);
  Put32(out, f.compression);
  for (int i = 0; i < 3; ++i) Put32(out, 0);  // image size, resolution
  Put32(out, f.colours_used);
  Put32(out, 0);                // important colours
  out.resize(out.size() + f.pixel_bytes, 0x80);
  return out;
}

// A PNG of just a header chunk (with correct checksums) and the end chunk.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&out](const char* type, const Bytes& data) {
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  };
  Bytes ihdr;
  PutBigEndian32(ihdr, width);
  PutBigEndian32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return out;
}

struct PcxFields {
  std::uint8_t version = 5;
  std::uint8_t bits_per_pixel = 8;
  std::uint16_t x_max = 3;
  std::uint16_t y_max = 1;
  std::uint8_t planes = 1;
  std::uint16_t bytes_per_line = 4;
};

Bytes Pcx(const PcxFields& f, const Bytes& body, bool palette = true) {
  Bytes out = {0x0A, f.version, 0x01, f.bits_per_pixel};
  Put16(out, 0);  // x min
  Put16(out, 0);  // y min
  Put16(out, f.x_max);
  Put16(out, f.y_max);
  out.resize(65, 0);
  out.push_back(f.planes);
  Put16(out, f.bytes_per_line);
  out.resize(128, 0);
  out.insert(out.end(), body.begin(), body.end());
  if (palette) {
    out.push_back(12);
    for (int i = 0; i < 256 * 3; ++i) out.push_back(static_cast<std::uint8_t>(i));
  }
  return out;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes Text(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

// Returns a copy of `bytes` with the big-endian 16-bit values after the first
// JPEG start-of-frame marker replaced: height, then width.
Bytes JpegWithSize(Bytes bytes, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = height >> 8, bytes[i + 6] = height & 0xFF;
      bytes[i + 7] = width >> 8, bytes[i + 8] = width & 0xFF;
      return bytes;
    }
  }
  ADD_FAILURE() << "no start-of-frame marker";
  return bytes;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(MalformedPictureTest, GivesNoPicture) {
  const Bytes jpeg = ReadFixture("jpeg_colour.jpg");
  const Bytes png = ReadFixture("png_rgba.png");
  const Bytes ico = ReadFixture("ico_24.ico");
  ASSERT_FALSE(jpeg.empty());

  Bytes ico_count_past_end = ico;
  ico_count_past_end[4] = 200;
  Bytes ico_offset_past_end = ico;
  ico_offset_past_end[18] = 0xFF, ico_offset_past_end[19] = 0xFF;
  Bytes ico_without_mask = Truncated(ico, ico.size() - 16);  // 16 x 16 AND mask: 64 bytes
  Bytes jpeg_five_components = jpeg;  // fails once libjpeg reads the frame header
  for (std::size_t i = 0; i + 9 < jpeg_five_components.size(); ++i) {
    if (jpeg_five_components[i] == 0xFF && jpeg_five_components[i + 1] == 0xC0) {
      jpeg_five_components[i + 9] = 5;
      break;
    }
  }

  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"seven bytes of a BMP", Truncated(Bmp({}), 7)},
      {"text", Text("This is a text file, not a picture.\r\n")},
      {"unknown signature", Text("RIFF\0\0\0\0WEBPVP8 ")},
      {"BMP with run-length compression", Bmp({.bit_count = 8, .compression = 1, .pixel_offset = 54 + 1024})},
      {"BMP of 16 bits per pixel", Bmp({.bit_count = 16})},
      {"BMP pixel offset inside the colour table", Bmp({.bit_count = 8, .colours_used = 4, .pixel_offset = 60})},
      {"BMP colours-used beyond the file", Bmp({.bit_count = 8, .colours_used = 0xFFFFFFFF})},
      {"BMP pixel offset past the end", Bmp({.pixel_offset = 0xFFFFFFF0})},
      {"BMP rows cut short", Bmp({.pixel_bytes = 15})},
      {"BMP of zero width", Bmp({.width = 0})},
      {"BMP declaring 60000 x 60000", Bmp({.width = 60000, .height = 60000})},
      {"BMP declaring 70000 x 1", Bmp({.width = 70000, .height = 1})},
      {"BMP with the most negative height", Bmp({.height = INT32_MIN})},
      {"JPEG cut inside its header", Truncated(jpeg, 100)},
      {"JPEG signature only", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0}},
      {"JPEG with five components", jpeg_five_components},
      {"JPEG declaring 65535 x 65535", JpegWithSize(jpeg, 65535, 65535)},
      {"JPEG declaring 16000 x 16000 in a few bytes", JpegWithSize(jpeg, 16000, 16000)},
      {"PNG declaring 100000 x 100000", PngHeaderOnly(100000, 100000)},
      {"PNG declaring 16000 x 16000 in a few bytes", PngHeaderOnly(16000, 16000)},
      {"PNG without image data", PngHeaderOnly(4, 4)},
      {"PNG cut short", Truncated(png, png.size() - 20)},
      {"ICO with an empty directory", Bytes{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"ICO directory past the end", ico_count_past_end},
      {"ICO image offset past the end", ico_offset_past_end},
      {"ICO without its AND mask", ico_without_mask},
      {"GIF declaring 65535 x 65535", Bytes{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
      {"GIF declaring a 16000 x 16000 screen in a few bytes",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 0x80, 0x3E, 0x80, 0x3E, 0, 0, 0,
             0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B}},
      {"GIF declaring a 16000 x 16000 image in a few bytes",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
             0x2C, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0, 2, 2, 0x44, 0x01, 0, 0x3B}},
      {"GIF with no image before its trailer",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 2, 'h', 'i', 0, 0x3B}},
      {"GIF ending inside an extension", Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 4, 1}},
      {"GIF with an unknown block", Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99}},
      {"GIF with an LZW code size of 12",
       Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 0, 0x3B}},
      {"GIF signature of an unknown version", Text("GIF88a\x01\x00\x01\x00\x00\x00\x00")},
      {"8-bit PCX without the palette marker", Pcx({}, {1, 2, 3, 4, 5, 6, 7, 8}, false)},
      {"PCX of three planes", Pcx({.planes = 3}, Bytes(24, 0))},
      {"PCX with a negative width", Pcx({.x_max = 0xFFFF}, {})},
      {"PCX with rows shorter than its width", Pcx({.bytes_per_line = 2}, Bytes(8, 0))},
      {"PCX version 6", Pcx({.version = 6}, Bytes(8, 0))},
      {"PCX declaring 10000 x 10000 in a few bytes", Pcx({.x_max = 9999, .y_max = 9999, .bytes_per_line = 10000}, {0xFF, 7})},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodePicture(c.bytes).has_value()) << c.name;
  }
}

// A download cut short is still a picture, showing what arrived: only files
// far too small for the size they claim are refused.
TEST(MalformedPictureTest, JpegCutShortIsStillAPicture) {
  const Bytes jpeg = ReadFixture("jpeg_colour.jpg");
  const std::optional<Picture> cut = DecodePicture(Truncated(jpeg, jpeg.size() * 3 / 4));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->width, 24);
  EXPECT_EQ(cut->height, 16);
}

// Such a picture says it was cut short, so a full-size result can refuse
// it. A JPEG that lacks even its end marker counts as cut short: libjpeg
// reads ahead past the last block, and nothing tells that no more was
// meant to follow.
TEST(MalformedPictureTest, DataThatEndsEarlyIsMarkedTruncated) {
  const Bytes jpeg = ReadFixture("jpeg_colour.jpg");
  const Bytes progressive = ReadFixture("jpeg_progressive.jpg");
  const Bytes gif = ReadFixture("gif_global.gif");
  const Bytes interlaced = ReadFixture("gif_interlaced.gif");
  const struct {
    const char* name;
    Bytes bytes;
    bool truncated;
  } cases[] = {
      {"JPEG whole", jpeg, false},
      {"JPEG without its end marker", Truncated(jpeg, jpeg.size() - 2), true},
      {"JPEG cut at three quarters", Truncated(jpeg, jpeg.size() * 3 / 4), true},
      {"progressive JPEG whole", progressive, false},
      {"progressive JPEG cut at three quarters", Truncated(progressive, progressive.size() * 3 / 4), true},
      {"GIF whole", gif, false},
      {"GIF cut at three quarters", Truncated(gif, gif.size() * 3 / 4), true},
      {"interlaced GIF whole", interlaced, false},
      {"interlaced GIF cut at three quarters", Truncated(interlaced, interlaced.size() * 3 / 4), true},
  };
  for (const auto& c : cases) {
    const Outcome<Picture> picture = DecodePicture(c.bytes);
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->truncated, c.truncated) << c.name;
  }
}

// What went wrong is told apart: no picture format at all, a known format
// damaged, or a size beyond the limits.
TEST(MalformedPictureTest, FailuresSayTheirKind) {
  const struct {
    const char* name;
    Bytes bytes;
    FailureKind kind;
  } cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, FailureKind::kUnsupported},
      {"shorter than any header", Bytes{0x42, 0x4D}, FailureKind::kUnsupported},
      {"BMP whose rows are missing", Bmp({.pixel_bytes = 2}), FailureKind::kMalformed},
      {"BMP of 70000 x 1", Bmp({.width = 70000, .height = 1}), FailureKind::kTooLarge},
      {"BMP of 20000 x 20000", Bmp({.width = 20000, .height = 20000}), FailureKind::kTooLarge},
      {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, FailureKind::kMalformed},
  };
  for (const auto& c : cases) {
    const Outcome<Picture> picture = DecodePicture(c.bytes);
    ASSERT_FALSE(picture.has_value()) << c.name;
    EXPECT_EQ(picture.failure().kind, c.kind) << c.name;
  }
}

TEST(MalformedPictureTest, BmpIndexBeyondTheColourTableIsBlack) {
  // 2 x 2 at 8 bits with a one-entry table (grey 128): every pixel byte is
  // 0x80, far past the table, except the first stored one, which is index 0.
  Bytes bmp = Bmp({.bit_count = 8, .colours_used = 1, .pixel_offset = 58, .pixel_bytes = 4 + 8});
  bmp[58] = 0;
  const std::optional<Picture> picture = DecodePicture(bmp);
  ASSERT_TRUE(picture.has_value());
  // Rows are stored bottom first, so index 0 is the bottom-left pixel.
  EXPECT_EQ(picture->pixels, (Bytes{0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0}));
}

// Data cut short or runs that overshoot still show what is there; the
// decoder never reads or writes past its arrays (the sanitizer build checks).
TEST(MalformedPictureTest, PcxRunsAndTruncationDecodeWhatIsThere) {
  const struct {
    const char* name;
    Bytes body;
    Bytes expected;
  } cases[] = {
      {"plain bytes", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"a run crossing into the next row", {0xC6, 9, 7, 8}, {9, 9, 9, 9, 9, 9, 7, 8}},
      {"a run past the last row", {0xFF, 9}, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"data ending inside the first row", {0xC3, 5}, {5, 5, 5, 0, 0, 0, 0, 0}},
      {"data ending on a run count", {1, 2, 3, 4, 0xC2}, {1, 2, 3, 4, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::optional<Picture> picture = DecodePicture(Pcx({}, c.body));
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->form, PixelForm::kIndexed8);
    EXPECT_EQ(picture->pixels, c.expected) << c.name;
  }
}

// The palette is the one behind the byte 12 that ends the image data, even
// with more bytes after it; a file with no marker there (padding after the
// scan lines, say) keeps its palette at the file's last 769 bytes.
TEST(MalformedPictureTest, PcxPaletteFollowsTheImageData) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes second_palette = {12};
  second_palette.resize(1 + 256 * 3, 0xEE);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"bytes after the palette", Concat(Pcx({}, pixels), Bytes(100, 0xAA))},
      {"a second palette after the first", Concat(Pcx({}, pixels), second_palette)},
      {"padding between image data and palette", Pcx({}, Concat(pixels, Bytes{0, 0, 0}))},
  };
  for (const auto& c : cases) {
    const std::optional<Picture> picture = DecodePicture(c.file);
    ASSERT_TRUE(picture.has_value()) << c.name;
    EXPECT_EQ(picture->pixels, pixels) << c.name;
    // Pcx() writes palette bytes 0, 1, 2, ...: entry 5 is red 15, green 16,
    // blue 17, kept as blue, green, red.
    EXPECT_EQ(Bytes(picture->palette.begin() + 15, picture->palette.begin() + 18), (Bytes{17, 16, 15})) << c.name;
  }
}

TEST(MalformedPictureTest, GifWithDamagedImageDataKeepsTheScreen) {
  // A 3 x 2 screen with a 2-colour global table (background 1, white) and an
  // image whose data is garbage after its first code.
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 1, 0,
                     0, 0, 0, 255, 255, 255,                 // black, white
                     0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0,        // 3 x 2 image at 0, 0
                     2, 2, 0xFC, 0xFF, 0, 0x3B};              // code size 2, garbage, trailer
  const std::optional<Picture> picture = DecodePicture(gif);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 3);
  EXPECT_EQ(picture->height, 2);
  // The first code (0b100 = clear) is fine, then a code past the table ends
  // the image: every pixel keeps the background index.
  EXPECT_EQ(picture->pixels, (Bytes{1, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace quorlin
