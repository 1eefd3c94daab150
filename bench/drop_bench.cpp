// A drop onto a 112 x 104 panel, from the dropped file's bytes to the
// panel's new content (clear, decode, draw, release): the decode cut to the
// panel against the whole decode that drops used before, side by side.
// Goal: an 8000 x 6000 baseline JPEG in at most 10 ms. Progressive JPEGs,
// whose scans cover the whole picture, and PNGs are reported as they are.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/panel/draw_panel.h"
#include "core/picture/picture_list.h"
#include "tests/core/picture/encode_pictures.h"

namespace quorlin {
namespace {

using test_pictures::EncodeJpeg;
using test_pictures::EncodePng;

const std::vector<std::uint8_t>& BaselineJpeg() {
  static const std::vector<std::uint8_t> file = EncodeJpeg({.width = 8000, .height = 6000, .quality = 90});
  return file;
}

const std::vector<std::uint8_t>& ProgressiveJpeg() {
  static const std::vector<std::uint8_t> file =
      EncodeJpeg({.width = 8000, .height = 6000, .progressive = true, .quality = 90});
  return file;
}

// Arithmetic coding: one scan, read as far as needed like a baseline file.
const std::vector<std::uint8_t>& ArithmeticJpeg() {
  static const std::vector<std::uint8_t> file =
      EncodeJpeg({.width = 8000, .height = 6000, .arithmetic = true, .quality = 90});
  return file;
}

// A phone photo's size, 24 megapixels, as 8-bit RGB.
const std::vector<std::uint8_t>& LargePng() {
  static const std::vector<std::uint8_t> file = EncodePng({.width = 6000, .height = 4000});
  return file;
}

enum class Decode { kCut, kWhole };

void Drop(benchmark::State& state, const std::vector<std::uint8_t>& file, Decode decode) {
  DrawPanel panel(112, 104, 0xFFFFFF, BackgroundMode::kTopLeft, ByteArray());
  const std::span<const std::uint8_t> bytes(file.data(), file.size());
  for (auto _ : state) {
    panel.ClearPanel();
    const PictureHandle handle =
        decode == Decode::kCut ? LoadPicture(bytes, VisibleArea{panel.Width(), panel.Height()}) : LoadPicture(bytes);
    if (handle == 0) return state.SkipWithError("no picture");
    panel.DrawPicture(handle, 0, 0);
    UnloadPicture(handle);
    benchmark::DoNotOptimize(panel.content().data());
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_DropBaselineJpeg8000x6000_Cut(benchmark::State& state) { Drop(state, BaselineJpeg(), Decode::kCut); }
void BM_DropBaselineJpeg8000x6000_Whole(benchmark::State& state) { Drop(state, BaselineJpeg(), Decode::kWhole); }
void BM_DropProgressiveJpeg8000x6000_Cut(benchmark::State& state) { Drop(state, ProgressiveJpeg(), Decode::kCut); }
void BM_DropProgressiveJpeg8000x6000_Whole(benchmark::State& state) {
  Drop(state, ProgressiveJpeg(), Decode::kWhole);
}
void BM_DropArithmeticJpeg8000x6000_Cut(benchmark::State& state) { Drop(state, ArithmeticJpeg(), Decode::kCut); }
void BM_DropPng6000x4000_Cut(benchmark::State& state) { Drop(state, LargePng(), Decode::kCut); }
void BM_DropPng6000x4000_Whole(benchmark::State& state) { Drop(state, LargePng(), Decode::kWhole); }

BENCHMARK(BM_DropBaselineJpeg8000x6000_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropBaselineJpeg8000x6000_Whole)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DropProgressiveJpeg8000x6000_Cut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DropProgressiveJpeg8000x6000_Whole)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DropArithmeticJpeg8000x6000_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropPng6000x4000_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropPng6000x4000_Whole)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorlin
