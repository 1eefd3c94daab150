// The picture decoder's speed: DecodePicture of a photo-sized JPEG against a
// bare libjpeg decode of the same bytes (our wrapper may cost at most 15 %
// more), and of a panel snapshot BMP (goal: under 50 us).

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "core/picture/decoder.h"

namespace {

// Reads the sample from a data folder beside this source file; if the file cannot be opened, the
// vector comes back empty, which both JPEG benchmarks take as the signal to skip.
std::vector<std::uint8_t> PhotoJpeg() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "photo_548x485.jpg";
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_DecodePictureJpeg548x485(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = PhotoJpeg();
  if (jpeg.empty()) return state.SkipWithError("bench/data/photo_548x485.jpg is missing");
  for (auto _ : state) {
    auto picture = quorlin::DecodePicture(jpeg);
    // The size is checked on every round, so a decode that succeeds with the wrong dimensions
    // stops the run instead of being timed.
    if (!picture || picture->width != 548 || picture->height != 485) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}
BENCHMARK(BM_DecodePictureJpeg548x485);

// `base` must stay the first member: the error handler casts libjpeg's `err` pointer, which points
// at `base`, back to the whole struct to reach `escape`.
struct BareErrors {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

// The yardstick: libjpeg alone, default settings, every row into one buffer.
bool BareDecode(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& out) {
  jpeg_decompress_struct info{};
  BareErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  // Replaces libjpeg's default fatal-error handler, which would end the process, with a jump back
  // to the `setjmp` below.
  errors.base.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<BareErrors*>(common->err)->escape, 1);
  };
  // A nonzero return means a fatal error jumped here after creation, so the decompressor is
  // destroyed before reporting failure.
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The row size follows the file's own component count, so a grey JPEG gives 1 byte per pixel and
  // a colour one 3.
  const std::size_t stride = std::size_t{info.output_width} * info.output_components;
  out.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void BM_BareLibjpegJpeg548x485(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = PhotoJpeg();
  if (jpeg.empty()) return state.SkipWithError("bench/data/photo_548x485.jpg is missing");
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels;  // a fresh buffer each time, as a decode needs
    if (!BareDecode(jpeg, pixels)) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BareLibjpegJpeg548x485);

// A 112 x 104 panel snapshot: a 54-byte header and 24-bit rows padded to 4.
std::vector<std::uint8_t> SnapshotBmp() {
  // 112 x 3 = 336 bytes per row is already a multiple of 4, so the rows need no padding; the whole
  // file is 54 + 336 x 104 = 34998 bytes.
  constexpr std::uint32_t kWidth = 112, kHeight = 104, kStride = 336, kSize = 54 + kStride * kHeight;
  std::vector<std::uint8_t> bmp(kSize);
  auto put32 = [&bmp](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, kSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  // Sets one plane and 24 bits per pixel; the compression field at byte 30 stays zero, meaning
  // uncompressed.
  bmp[26] = 1;
  bmp[28] = 24;
  // The pixel bytes are filler: each is its index times 31, truncated to 8 bits, so byte 54 holds
  // 1674 mod 256 = 138.
  for (std::size_t i = 54; i < kSize; ++i) bmp[i] = static_cast<std::uint8_t>(i * 31);
  return bmp;
}

void BM_DecodePictureSnapshotBmp(benchmark::State& state) {
  const std::vector<std::uint8_t> bmp = SnapshotBmp();
  for (auto _ : state) {
    auto picture = quorlin::DecodePicture(bmp);
    if (!picture) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture->pixels.data());
  }
}
BENCHMARK(BM_DecodePictureSnapshotBmp)->Unit(benchmark::kMicrosecond);

}  // namespace
