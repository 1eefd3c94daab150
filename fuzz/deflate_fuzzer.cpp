// Round trips through our Huffman-only Deflate, as the PNG writer uses it:
// the bytes are cut into bands of one size (the last one shorter), each
// band is deflated into its own share of one buffer, the shares being
// HuffmanDeflateBound of the band's length one after another, and the
// bands' output laid end to end must inflate with zlib to the bytes again.
// While a band is deflated, every byte of the buffer past its share, and of
// the input outside the band, is poisoned for AddressSanitizer, so a band
// that writes into the next one's share (or reads past its own bytes) is
// reported at the very store, not later as a damaged stream.
//
// The same bytes also go through the whole PNG writer at its fastest effort
// as a small picture and must decode to the same pixels.
//
// An input is four bytes of settings, then the data:
//   0, 1  the band's length less one, little-endian (1 to 65536 bytes)
//   2     bits 0-1 how the data becomes the bytes: 0 as it is, 1 as runs
//         (pairs of a byte and a count), 2 repeated as a whole `byte 3 + 1`
//         times; bits 2-4 the band's length doubled that many times;
//         bits 5-7 the picture's channels (1, 3 or 4)
//   3     the picture's width less one; for mode 2 the repeats
// Runs and repeats make over a megabyte of bytes from a short input, enough
// for two of the writer's blocks of a megabyte and stored blocks of the
// longest length.

#include <sanitizer/asan_interface.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/encode/deflate/huffman_deflate.h"
#include "core/encode/picture_encoder.h"
#include "core/image/image.h"
#include "core/picture/decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A little more than the writer's block of a megabyte, so that a band may
// hold two; more would only slow the fuzzing down.
constexpr std::size_t kMostBytes = (std::size_t{1} << 20) + (std::size_t{1} << 18);
// Bands are made longer when there would be more of these: each costs a
// call, and seams between any two are as good as between many.
constexpr std::size_t kMostBands = 64;
// The picture is kept small: its rows fit one of the writer's bands anyway.
constexpr std::size_t kMostPictureBytes = 16384;

// Counts up to 127 give short runs, the rest runs of kilobytes.
std::size_t RunLength(std::uint8_t count) { return count < 128 ? count + 1u : (count - 127u) * 1024; }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "deflate_fuzzer: %s\n", what);
  std::abort();
}

// Buffers kept from one input to the next: fresh megabytes for every input
// would spend most of the fuzzing time faulting pages in. Only the first
// `size` bytes are addressable; the rest stays poisoned, so the end of what
// an input uses is guarded as exactly as a block of its own size would be.
class Buffer {
 public:
  std::uint8_t* Take(std::size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), bytes_.size());
    if (bytes_.size() < size) bytes_.resize(size);
    ASAN_POISON_MEMORY_REGION(bytes_.data() + size, bytes_.size() - size);
    return bytes_.data();
  }

 private:
  Bytes bytes_;
};

std::span<const std::uint8_t> Expand(std::span<const std::uint8_t> data, int mode, int repeats, Buffer& buffer) {
  std::size_t size = data.size();
  if (mode == 1) {
    size = 0;
    for (std::size_t i = 0; i + 1 < data.size() && size < kMostBytes; i += 2)
      size += std::min(RunLength(data[i + 1]), kMostBytes - size);
  } else if (mode == 2) {
    size = data.empty() ? 0 : std::min<std::size_t>(repeats, kMostBytes / data.size()) * data.size();
  }
  std::uint8_t* const bytes = buffer.Take(size);
  std::size_t done = 0;
  if (mode == 1) {
    for (std::size_t i = 0; done < size; i += 2) {
      const std::size_t count = std::min(RunLength(data[i + 1]), size - done);
      std::fill_n(bytes + done, count, data[i]);
      done += count;
    }
  } else {
    for (; done < size; done += data.size()) std::copy(data.begin(), data.end(), bytes + done);
  }
  return {bytes, size};
}

void RoundTripBands(std::span<const std::uint8_t> bytes, std::size_t band_length) {
  band_length = std::max(band_length, (bytes.size() + kMostBands - 1) / kMostBands);
  struct Band {
    std::size_t begin, length, share, written;
  };
  std::vector<Band> bands;
  std::size_t room = 0;
  for (std::size_t begin = 0; begin < bytes.size() || bands.empty(); begin += band_length) {
    const std::size_t length = std::min(band_length, bytes.size() - begin);
    bands.push_back({begin, length, quorlin::HuffmanDeflateBound(length), 0});
    room += bands.back().share;
  }

  // Exactly the room of all shares. While a band is deflated, the bytes
  // past its share and those of the input outside it are poisoned.
  static Buffer file_buffer;
  std::uint8_t* const file = file_buffer.Take(room);
  ASAN_POISON_MEMORY_REGION(file, room);
  ASAN_POISON_MEMORY_REGION(bytes.data(), bytes.size());
  std::size_t place = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    Band& band = bands[i];
    // Poisoning works on eight-byte granules: a share that begins inside
    // one may reach back into the share before, never past its own end.
    ASAN_UNPOISON_MEMORY_REGION(file + place, band.share);
    ASAN_UNPOISON_MEMORY_REGION(bytes.data() + band.begin, band.length);
    band.written = quorlin::HuffmanDeflate(bytes.subspan(band.begin, band.length), i + 1 == bands.size(), file + place);
    ASAN_POISON_MEMORY_REGION(bytes.data() + band.begin, band.length);
    ASAN_POISON_MEMORY_REGION(file + place, band.share);
    if (band.written > band.share) Fail("a band reports more bytes than its share");
    place += band.share;
  }
  ASAN_UNPOISON_MEMORY_REGION(file, room);
  ASAN_UNPOISON_MEMORY_REGION(bytes.data(), bytes.size());

  // Moved up against each other, as the writer lays out the file.
  std::size_t end = 0;
  place = 0;
  for (const Band& band : bands) {
    std::memmove(file + end, file + place, band.written);
    end += band.written;
    place += band.share;
  }

  // One byte more than the input: a stream that inflates to more shows.
  static Buffer back_buffer;
  std::uint8_t* const back = back_buffer.Take(bytes.size() + 1);
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) Fail("inflateInit2");
  stream.next_in = file;
  stream.avail_in = static_cast<uInt>(end);
  stream.next_out = back;
  stream.avail_out = static_cast<uInt>(bytes.size() + 1);
  const int result = inflate(&stream, Z_FINISH);
  const std::size_t left_over = stream.avail_in;
  const std::size_t inflated = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) Fail("the bands do not inflate as one stream");
  if (left_over != 0) Fail("bytes follow the final block");
  if (inflated != bytes.size() || !std::equal(bytes.begin(), bytes.end(), back))
    Fail("the bands inflate to other bytes");
}

void RoundTripPicture(std::span<const std::uint8_t> data, int width, int channels) {
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const std::size_t height = std::min(data.size(), kMostPictureBytes) / row;
  if (height == 0) return;
  auto image = quorlin::NewImage(width, static_cast<std::int64_t>(height), channels);
  if (!image) Fail("NewImage");
  for (std::size_t y = 0; y < height; ++y)
    std::copy_n(data.data() + y * row, row, image->Row(static_cast<std::int32_t>(y)));
  const auto png = quorlin::EncodePicture(*image, quorlin::PictureFormat::kPng, quorlin::kDefaultJpegQuality,
                                          quorlin::PngEffort::kFastest);
  if (!png) Fail("the PNG writer failed");
  const auto picture = quorlin::DecodePicture(*png);
  if (!picture || picture->truncated) Fail("the PNG does not decode");
  if (picture->width != width || static_cast<std::size_t>(picture->height) != height) Fail("the PNG's size");
  // Decoded as blue, green, red, alpha: grey in all three, opaque unless
  // the image had alpha.
  const std::size_t pixel = static_cast<std::size_t>(quorlin::BytesPerPixel(picture->form));
  if (pixel != 4) Fail("the PNG decodes without alpha");
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::uint8_t* got = picture->pixels.data() + (y * static_cast<std::size_t>(width) + x) * pixel;
      const std::uint8_t* want = image->Row(static_cast<std::int32_t>(y)) + x * static_cast<std::size_t>(channels);
      for (int c = 0; c < 3; ++c)
        if (got[c] != want[channels == 1 ? 0 : c]) Fail("the PNG's colours differ");
      if (got[3] != (channels == 4 ? want[3] : 255)) Fail("the PNG's alpha differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::span<const std::uint8_t> rest(data + 4, size - 4);
  const int mode = data[2] & 3;
  const std::size_t band_length = (1 + (data[0] | std::size_t{data[1]} << 8)) << (data[2] >> 2 & 7);
  static Buffer bytes;
  RoundTripBands(Expand(rest, mode, data[3] + 1, bytes), band_length);
  constexpr int kChannels[3] = {1, 3, 4};
  RoundTripPicture(rest, data[3] + 1, kChannels[(data[2] >> 5) % 3]);
  return 0;
}
