// Deflate alone on the filtered rows of one 4000 x 3000 composite: our
// Huffman-only writer against zlib's fast strategies and libdeflate's
// fastest levels, each deflating the very same 36 MB as one stream on one
// thread. The CPU column is processor time a run; the counters give the
// size against libpng's adaptive filters at level 3 (`ratio`) and the
// deflated bytes. Every peer's output is inflated once after its runs and
// must give back the rows, so no peer is timed on a stream that is wrong.
//
// The rows are those the PNG writer deflates: the composite is encoded as
// PNG and its IDAT inflated again. Two composites, made in-process:
//   camera  the side-by-side benchmark's pictures (scripts/bench_pictures.py):
//           a textured subject with sensor noise in front of a pure blue
//           backdrop, keyed by the window rule onto a noisy shaded scene,
//           both through JPEG at quality 92 as a camera's files are;
//   smooth  the same subject onto bench/data/photo_548x485.jpg laid out at
//           full size, a soft background with little noise, where matches
//           longer than runs are worth the most.
//
// Run: build-release/deflate_bench --benchmark_repetitions=3
//        --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/encode/deflate/huffman_deflate.h"
#include "core/encode/picture_encoder.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;
constexpr ColourValue kPureBlue = 0xFF0000;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

Bytes JpegOf(const Image& image) {
  const auto file = EncodePicture(image, PictureFormat::kJpeg, 92);
  if (!file) Fail("JPEG encoding failed");
  return Bytes(file->begin(), file->end());
}

// scripts/bench_pictures.py's scene: three slow waves with noise of
// deviation 12 (blue, green, red).
Bytes CameraSceneJpeg(std::mt19937& random) {
  std::normal_distribution<float> noise(0, 12);
  Image image = *NewImage(kWidth, kHeight, 3);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const float wave[3] = {120 + 80 * std::sin(x / 310.0f), 110 + 90 * std::cos(y / 270.0f),
                             100 + 60 * std::sin((x + y) / 500.0f)};
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(wave[c] + noise(random), 0.0f, 255.0f));
    }
  }
  return JpegOf(image);
}

// Its subject: pure blue with noise of deviation 8, and a textured ellipse
// with noise of deviation 10 in the middle.
Bytes CameraSubjectJpeg(std::mt19937& random) {
  std::normal_distribution<float> backdrop_noise(0, 8);
  std::normal_distribution<float> texture_noise(0, 10);
  Image image = *NewImage(kWidth, kHeight, 3);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const float dx = (x - kWidth / 2.0f) / 1300, dy = (y - kHeight / 2.0f) / 1100;
      float pixel[3];
      if (dx * dx + dy * dy < 1) {
        pixel[0] = 60 + 40 * std::sin(x / 23.0f) + texture_noise(random);
        pixel[1] = 120 + 60 * std::cos(y / 31.0f) + texture_noise(random);
        pixel[2] = 170 + 50 * std::sin((x - y) / 47.0f) + texture_noise(random);
      } else {
        pixel[0] = 255 + backdrop_noise(random);
        pixel[1] = backdrop_noise(random);
        pixel[2] = backdrop_noise(random);
      }
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(pixel[c], 0.0f, 255.0f));
    }
  }
  return JpegOf(image);
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (bytes.empty()) Fail(path.string() + " is missing");
  return bytes;
}

Image Composite(const Bytes& subject_jpeg, const Bytes& scene_file) {
  auto subject = DecodeSubject(subject_jpeg);
  auto scene = DecodeScene(scene_file);
  if (!subject || !scene) Fail("decoding the pictures failed");
  FullSizeSettings settings;
  settings.keyer = Keyer::kWindow;
  settings.key_colour = kPureBlue;
  auto result = ComposeFullSize(std::move(*subject), scene->get(), settings);
  if (!result) Fail("compositing failed");
  return std::move(result->composite.picture);
}

Bytes Inflate(std::span<const std::uint8_t> deflated, std::size_t size, int window_bits) {
  Bytes out(size + 1);
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) Fail("inflateInit2 failed");
  stream.next_in = const_cast<std::uint8_t*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  if (result != Z_STREAM_END) out.clear();
  return out;
}

// The rows exactly as the PNG writer filters them: its IDAT inflated.
Bytes FilteredRows(const Image& image) {
  const auto png = EncodePicture(image, PictureFormat::kPng);
  if (!png) Fail("PNG encoding failed");
  const auto idat = std::search(png->begin(), png->end(), std::begin("IDAT"), std::end("IDAT") - 1);
  if (idat == png->end()) Fail("no IDAT");
  const std::size_t length = std::size_t{idat[-4]} << 24 | idat[-3] << 16 | idat[-2] << 8 | idat[-1];
  const std::size_t rows = static_cast<std::size_t>(image.height) * (1 + image.width * image.channels);
  Bytes filtered = Inflate({&*(idat + 4), length}, rows, 15);
  if (filtered.size() != rows) Fail("the PNG's rows do not inflate");
  return filtered;
}

// The size libpng's adaptive filters at level 3 make of the same image.
std::size_t LibpngSize(const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::size_t size = 0;
  if (setjmp(png_jmpbuf(png))) Fail("libpng failed");
  png_set_write_fn(
      png, &size, [](png_structp p, png_bytep, png_size_t n) { *static_cast<std::size_t*>(png_get_io_ptr(p)) += n; },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  png_set_bgr(png);
  for (std::int32_t y = 0; y < image.height; ++y) png_write_row(png, image.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return size;
}

struct Input {
  Bytes rows;
  std::size_t libpng_size = 0;
};

// Made once each, on first use; the first benchmark on an input pays for
// it outside its timing.
const Input& Rows(int which) {
  static std::map<int, Input> inputs;
  auto found = inputs.find(which);
  if (found != inputs.end()) return found->second;
  std::mt19937 random(2026);
  const Bytes scene = CameraSceneJpeg(random);
  const Bytes subject = CameraSubjectJpeg(random);
  const Image composite =
      which == 0 ? Composite(subject, scene)
                 : Composite(subject, ReadFile(std::filesystem::path(QUORLIN_BENCH_DATA) / "photo_548x485.jpg"));
  Input input{FilteredRows(composite), LibpngSize(composite)};
  return inputs.emplace(which, std::move(input)).first->second;
}

// Times `deflate` (rows -> bytes written into `out`) and checks its output.
template <typename Deflate>
void Measure(benchmark::State& state, Deflate deflate, std::size_t bound, int window_bits) {
  const Input* input = nullptr;
  try {
    input = &Rows(static_cast<int>(state.range(0)));
  } catch (const std::exception& failure) {
    return state.SkipWithError(failure.what());
  }
  const Bytes& rows = input->rows;
  Bytes out(bound);
  std::size_t written = 0;
  for (auto _ : state) {
    written = deflate(rows, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (written == 0 || Inflate({out.data(), written}, rows.size(), window_bits) != rows)
    return state.SkipWithError("the output does not inflate back to the rows");
  state.SetLabel(state.range(0) == 0 ? "camera" : "smooth");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(input->libpng_size);
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}

constexpr std::size_t kRowBytes = std::size_t{kHeight} * (1 + 3 * kWidth);

void BM_HuffmanDeflate(benchmark::State& state) {
  Measure(
      state,
      [](const Bytes& rows, std::uint8_t* out, std::size_t) { return HuffmanDeflate(rows, true, out); },
      HuffmanDeflateBound(kRowBytes), -15);
}

// zlib with a stream made once and reset for each run, the largest window
// and the most memory (memLevel 9: the longest blocks, so the fewest code
// tables), and the whole output buffer in one call.
void ZlibDeflate(benchmark::State& state, int level, int strategy) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) return state.SkipWithError("deflateInit2");
  const std::size_t bound = deflateBound(&stream, kRowBytes);
  Measure(
      state,
      [&stream](const Bytes& rows, std::uint8_t* out, std::size_t room) -> std::size_t {
        deflateReset(&stream);
        stream.next_in = const_cast<std::uint8_t*>(rows.data());
        stream.avail_in = static_cast<uInt>(rows.size());
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(room);
        return deflate(&stream, Z_FINISH) == Z_STREAM_END ? stream.total_out : 0;
      },
      bound, -15);
  deflateEnd(&stream);
}

void BM_ZlibLevel1(benchmark::State& state) { ZlibDeflate(state, 1, Z_DEFAULT_STRATEGY); }
void BM_ZlibRle(benchmark::State& state) { ZlibDeflate(state, 1, Z_RLE); }
void BM_ZlibHuffmanOnly(benchmark::State& state) { ZlibDeflate(state, 1, Z_HUFFMAN_ONLY); }

// libdeflate with one compressor for all runs. Argument 1: the level.
void BM_Libdeflate(benchmark::State& state) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
  if (compressor == nullptr) return state.SkipWithError("libdeflate_alloc_compressor");
  Measure(
      state,
      [compressor](const Bytes& rows, std::uint8_t* out, std::size_t room) {
        return libdeflate_deflate_compress(compressor, rows.data(), rows.size(), out, room);
      },
      libdeflate_deflate_compress_bound(compressor, kRowBytes), -15);
  libdeflate_free_compressor(compressor);
}

// Argument 0: the composite, 0 camera, 1 smooth.
BENCHMARK(BM_HuffmanDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibRle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibHuffmanOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libdeflate)->ArgsProduct({{0, 1}, {1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin
