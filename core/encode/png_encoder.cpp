// PNG files, deflated in bands of rows on several threads at once.
//
// Deflate is most of the time a PNG of a photograph takes to write, and
// zlib runs it on one core. Every band of rows is deflated on its own
// (no match reaches back into the band before it) and ends on a byte
// boundary (Z_SYNC_FLUSH), the last band with the final block (Z_FINISH),
// so the bands laid end to end are one valid deflate stream. Their Adler-32
// checksums combine into the stream's with adler32_combine. The bands have a
// fixed size, so the file's bytes do not depend on how many threads ran.
//
// libpng cannot write a stream deflated elsewhere, so the four chunks
// (IHDR, IDAT, IEND around the signature) are written here. The checksums
// (the bands' Adler-32, the chunks' CRC-32) come from libdeflate, whose
// vector code takes 2 and 8 ms for the 36 MB of a 12-megapixel picture
// where zlib's takes 25 and 22 ms; zlib only joins the bands' Adler-32s.
// The rows use the "up" filter.
//
// The two efforts differ only in how the bands are deflated. kQuick: zlib
// at level 1. kFastest (batches): Huffman codes and runs of one byte
// (HuffmanDeflate), which on a 4000 x 3000 photograph composited onto a
// scene takes 0.056 s of processor time for all its rows where zlib's
// run-length strategy (the batch's former setting) takes 0.42 s, its
// Huffman-only strategy 0.26 s, its level 1 0.84 s and libdeflate's level 1
// 0.39 s (bench/deflate_bench.cpp, on a loaded machine); the files are as
// large as the run-length strategy's, about 1.07 times those of libpng's
// adaptive filters at level 3 (level 1: 1.02, libdeflate's level 1: 1.04).

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include "core/encode/deflate/huffman_deflate.h"
#include "core/encode/format_encoders.h"

namespace quorlin::encoder_internal {
namespace {

// About this much filtered data a band: large enough that the few bytes a
// flush costs do not count, small enough to share out among the threads.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;
constexpr int kFilterUp = 2;

struct Band {
  std::int32_t first_row = 0;
  std::int32_t end_row = 0;
  // kFastest writes straight into its place in the file (`out`, room for
  // the bound); kQuick grows a buffer of its own.
  std::uint8_t* out = nullptr;
  std::size_t written = 0;
  PixelBytes deflated;
  uLong adler = 0;
  uLong length = 0;  // filtered bytes fed to deflate
  bool ok = false;
};

// Each byte minus the one above it (none above the first row), with the
// pixels in PNG's order: blue and red trade places; grey and alpha stay.
// Written per channel count so that the compiler can vectorise each loop.
template <int kChannels, bool kAbove>
void FilterUp(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* dst) {
  constexpr int kFrom[4] = {kChannels >= 3 ? 2 : 0, 1, 0, 3};
  for (std::size_t i = 0; i < bytes; i += kChannels) {
    for (int c = 0; c < kChannels; ++c) {
      const std::size_t from = i + static_cast<std::size_t>(kFrom[c]);
      dst[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(row[from] - (kAbove ? above[from] : 0));
    }
  }
}

template <int kChannels>
void FilterUp(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* dst) {
  if (above != nullptr) {
    FilterUp<kChannels, true>(row, above, bytes, dst);
  } else {
    FilterUp<kChannels, false>(row, above, bytes, dst);
  }
}

// One filtered row: the filter byte, then the "up" differences.
void FilterRow(const Image& image, std::int32_t y, std::uint8_t* out) {
  const std::uint8_t* row = image.Row(y);
  const std::uint8_t* above = y > 0 ? image.Row(y - 1) : nullptr;
  const std::size_t bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
  out[0] = kFilterUp;
  switch (image.channels) {
    case 1: FilterUp<1>(row, above, bytes, out + 1); break;
    case 3: FilterUp<3>(row, above, bytes, out + 1); break;
    default: FilterUp<4>(row, above, bytes, out + 1); break;
  }
}

std::size_t RowBytes(const Image& image) { return 1 + static_cast<std::size_t>(image.width) * image.channels; }

// kFastest: the band's rows filtered at once into `filtered`, then deflated
// as one part into the band's place in the file, which holds the bound.
void DeflateBandFastest(const Image& image, Band& band, bool last, PixelBytes& filtered) {
  const std::size_t row_bytes = RowBytes(image);
  band.length = static_cast<uLong>(row_bytes) * static_cast<uLong>(band.end_row - band.first_row);
  for (std::int32_t y = band.first_row; y < band.end_row; ++y)
    FilterRow(image, y, filtered.data() + static_cast<std::size_t>(y - band.first_row) * row_bytes);
  const std::span<const std::uint8_t> rows(filtered.data(), band.length);
  band.adler = libdeflate_adler32(1, rows.data(), rows.size());
  // The writer's code tables are small, but memory may still run out.
  try {
    band.written = HuffmanDeflate(rows, last, band.out);
    band.ok = true;
  } catch (const std::bad_alloc&) {
    band.ok = false;
  }
}

// kQuick: zlib at level 1, fed a row at a time.
void DeflateBandQuick(const Image& image, Band& band, bool last, PixelBytes&) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  try {
    const std::size_t row_bytes = RowBytes(image);
    const auto band_bytes = static_cast<uLong>(row_bytes) * static_cast<uLong>(band.end_row - band.first_row);
    std::vector<std::uint8_t> filtered(row_bytes);
    // The band's memory is had once, for the worst case: grown as deflate
    // goes, it would be copied over and over.
    band.deflated.reserve(deflateBound(&stream, band_bytes) + 64);
    std::array<std::uint8_t, 1 << 16> chunk{};
    uLong adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (std::int32_t y = band.first_row; y < band.end_row && ok; ++y) {
      FilterRow(image, y, filtered.data());
      adler = libdeflate_adler32(static_cast<std::uint32_t>(adler), filtered.data(), row_bytes);
      const bool band_ends = y + 1 == band.end_row;
      const int flush = !band_ends ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      stream.next_in = filtered.data();
      stream.avail_in = static_cast<uInt>(row_bytes);
      do {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) {
          ok = false;
          break;
        }
        band.deflated.insert(band.deflated.end(), chunk.data(), stream.next_out);
      } while (stream.avail_out == 0);
    }
    band.adler = adler;
    band.length = static_cast<uLong>(row_bytes) * static_cast<uLong>(band.end_row - band.first_row);
    band.out = band.deflated.data();
    band.written = band.deflated.size();
    band.ok = ok;
  } catch (const std::bad_alloc&) {
    band.ok = false;
  }
  deflateEnd(&stream);
}

std::uint8_t* Put32(std::uint8_t* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<std::uint8_t>(value >> shift);
  return out;
}

// The CRC that ends a chunk, over its type and data.
std::uint32_t ChunkCrc(const std::uint8_t* type, std::size_t data_length) {
  return libdeflate_crc32(0, type, 4 + data_length);
}

// The bytes before the first band's: the signature, IHDR, IDAT's length
// and type (the length is filled in at the end) and the zlib header.
constexpr std::size_t kBeforeBands = 8 + (12 + 13) + 8 + 2;
// After the last band's: the Adler-32, IDAT's CRC and IEND.
constexpr std::size_t kAfterBands = 4 + 4 + 12;

void PutBeforeBands(const Image& image, std::uint8_t* out) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out = std::copy(std::begin(kSignature), std::end(kSignature), out);
  out = Put32(out, 13);
  std::uint8_t* const ihdr = out;
  out = std::copy_n("IHDR", 4, out);
  out = Put32(out, static_cast<std::uint32_t>(image.width));
  out = Put32(out, static_cast<std::uint32_t>(image.height));
  const std::uint8_t colour_type = image.channels == 1 ? 0 : image.channels == 3 ? 2 : 6;
  for (std::uint8_t byte : {std::uint8_t{8}, colour_type, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
    *out++ = byte;  // depth, colour, deflate, filters, no interlace
  out = Put32(out, ChunkCrc(ihdr, 13));
  out += 4;  // IDAT's length
  out = std::copy_n("IDAT", 4, out);
  *out++ = 0x78;  // deflate, 32 KiB window
  *out++ = 0x01;  // fastest
}

// The bands of rows the threads deflate, top first.
std::vector<Band> MakeBands(const Image& image, std::int32_t rows_per_band) {
  std::vector<Band> bands;
  for (std::int32_t row = 0; row < image.height; row += rows_per_band)
    bands.push_back(Band{row, std::min(image.height, row + rows_per_band), nullptr, 0, {}, 0, 0, false});
  return bands;
}

// kFastest's memory, all had before any thread starts: a thread's own
// allocations come from a heap of its own, which glibc may hand back to the
// system when the thread ends, so that the next picture's threads would
// fault the same pages in again. The file is one block with room for every
// band's bound, each band deflated into its own place and moved up against
// the one before at the end: no band needs a buffer of its own, nor the
// file a copy of them all. Each thread filters into rows of its own, room
// for the longest band's rows (a small picture's one band is shorter than
// a full band would be).
void PlaceBandsInFile(const Image& image, std::int32_t rows_per_band, std::vector<Band>& bands,
                      std::vector<PixelBytes>& filtered, Encoded::value_type& file) {
  const std::size_t row_bytes = RowBytes(image);
  const std::int32_t band_rows = std::min(rows_per_band, image.height);
  for (PixelBytes& rows : filtered) rows.resize(row_bytes * static_cast<std::size_t>(band_rows));
  std::size_t room = kBeforeBands + kAfterBands;
  for (const Band& band : bands)
    room += HuffmanDeflateBound(row_bytes * static_cast<std::size_t>(band.end_row - band.first_row));
  file.resize(room);
  std::uint8_t* place = file.data() + kBeforeBands;
  for (Band& band : bands) {
    band.out = place;
    place += HuffmanDeflateBound(row_bytes * static_cast<std::size_t>(band.end_row - band.first_row));
  }
}

// The threads take the bands in turn; each band is written by one.
void DeflateBands(const Image& image, std::vector<Band>& bands, std::vector<PixelBytes>& filtered, PngEffort effort) {
  const auto deflate_band = effort == PngEffort::kQuick ? DeflateBandQuick : DeflateBandFastest;
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned thread) {
    for (std::size_t i = next++; i < bands.size(); i = next++)
      deflate_band(image, bands[i], i + 1 == bands.size(), filtered[thread]);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(filtered.size());
  for (unsigned i = 1; i < filtered.size(); ++i) {
    // Fewer threads only take longer: the bands are shared out anyway.
    try {
      helpers.emplace_back(work, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

// Lays the deflated bands end to end (kFastest's first is in place
// already) between the chunks around them. False when a band failed or the
// IDAT chunk would be too long.
bool FinishFile(const Image& image, std::vector<Band>& bands, PngEffort effort, Encoded::value_type& file) {
  // The IDAT chunk's data: the zlib header, the bands, the checksum.
  std::size_t idat_length = 2 + 4;
  uLong adler = adler32(0, nullptr, 0);
  for (const Band& band : bands) {
    if (!band.ok) return false;
    idat_length += band.written;
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
  }
  if (idat_length > (std::size_t{1} << 31) - 1) return false;

  if (effort == PngEffort::kQuick) file.resize(kBeforeBands + idat_length - 6 + kAfterBands);
  PutBeforeBands(image, file.data());
  std::uint8_t* const idat_type = file.data() + kBeforeBands - 6;
  Put32(idat_type - 4, static_cast<std::uint32_t>(idat_length));
  std::uint8_t* out = file.data() + kBeforeBands;
  for (Band& band : bands) {
    if (band.out != out) std::memmove(out, band.out, band.written);
    out += band.written;
    PixelBytes().swap(band.deflated);
  }
  out = Put32(out, static_cast<std::uint32_t>(adler));
  out = Put32(out, ChunkCrc(idat_type, idat_length));
  out = Put32(out, 0);
  std::uint8_t* const iend_type = out;
  out = std::copy_n("IEND", 4, out);
  out = Put32(out, ChunkCrc(iend_type, 0));
  file.resize(static_cast<std::size_t>(out - file.data()));
  return true;
}

}  // namespace

Encoded EncodePng(const Image& image, PngEffort effort) {
  return EncodePngInBands(image, effort, kBandBytes, std::thread::hardware_concurrency());
}

Encoded EncodePngInBands(const Image& image, PngEffort effort, std::size_t band_bytes, unsigned threads) {
  if (image.channels != 1 && image.channels != 3 && image.channels != 4) return std::nullopt;
  if (image.width < 1 || image.height < 1) return std::nullopt;
  const std::size_t row_bytes = RowBytes(image);
  // A chunk's length field is 31 bits; a result of this size is far beyond
  // the picture limits anyway, but is refused rather than written wrongly.
  const std::uint64_t raw = static_cast<std::uint64_t>(row_bytes) * static_cast<std::uint64_t>(image.height);
  if (raw > (std::uint64_t{1} << 30)) return std::nullopt;

  try {
    const auto rows_per_band = static_cast<std::int32_t>(
        std::clamp<std::size_t>(band_bytes / row_bytes, 1, static_cast<std::size_t>(image.height)));
    std::vector<Band> bands = MakeBands(image, rows_per_band);
    threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::min<std::size_t>(bands.size(), 8)));
    Encoded::value_type file;
    std::vector<PixelBytes> filtered(threads);
    if (effort == PngEffort::kFastest) PlaceBandsInFile(image, rows_per_band, bands, filtered, file);
    DeflateBands(image, bands, filtered, effort);
    if (!FinishFile(image, bands, effort, file)) return std::nullopt;
    return file;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quorlin::encoder_internal
