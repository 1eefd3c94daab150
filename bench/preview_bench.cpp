// The full-size preview with a 24-megapixel photograph (6000 x 4000 JPEG
// subject on a blue backdrop, 6000 x 4000 JPEG scene) at a 1600 x 1000
// window: a change of a control, which keys the reduced copy again, and a
// new drop, which decodes both pictures, shrinks the subject and keys it
// (the time to the first redraw). Beside them, the full-size job the export
// runs for the same pictures.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/composite/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/preview/preview_render.h"
#include "core/preview/reduced_copy.h"

namespace quorlin {
namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr ColourValue kPureBlue = 16711680;

// A photograph-like picture: smooth shading with a little grain, and with
// `subject` a figure in the middle on a slightly uneven blue backdrop.
ByteArray PhotoJpeg(bool subject) {
  Image image = *NewImage(kWidth, kHeight, 3);
  std::uint32_t grain = 12345;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      grain = grain * 1664525u + 1013904223u;
      const int noise = static_cast<int>(grain >> 29);
      const int dx = x - kWidth / 2;
      const int dy = y - kHeight / 2;
      const bool figure = subject && dx * dx / 4 + dy * dy < 1400 * 1400;
      std::uint8_t* pixel = row + 3 * x;
      if (!subject) {
        pixel[0] = static_cast<std::uint8_t>(60 + x * 120 / kWidth + noise);
        pixel[1] = static_cast<std::uint8_t>(100 + y * 100 / kHeight + noise);
        pixel[2] = static_cast<std::uint8_t>(40 + (x + y) * 80 / (kWidth + kHeight) + noise);
      } else if (figure) {
        pixel[0] = static_cast<std::uint8_t>(70 + noise + (y & 63));
        pixel[1] = static_cast<std::uint8_t>(110 + noise + (x & 31));
        pixel[2] = static_cast<std::uint8_t>(190 + noise);
      } else {
        pixel[0] = static_cast<std::uint8_t>(235 + noise + y * 12 / kHeight);
        pixel[1] = static_cast<std::uint8_t>(10 + noise);
        pixel[2] = static_cast<std::uint8_t>(12 + noise);
      }
    }
  }
  return ByteArray(*EncodePicture(image, PictureFormat::kJpeg));
}

const ExportInputs& Inputs() {
  static const ExportInputs inputs = [] {
    SourcePicture scene(std::span<const std::uint8_t>{});
    scene.Keep(PhotoJpeg(false), "scene.jpg");
    SourcePicture subject(std::span<const std::uint8_t>{});
    subject.Keep(PhotoJpeg(true), "subject.jpg");
    return ExportInputs{scene, subject, kPureBlue, "100"};
  }();
  return inputs;
}

constexpr PixelSize kWindow{1600, 1000};

// Each change alternates the spill, so no result can be reused.
FullSizeSettings Changed(std::int64_t round) {
  FullSizeSettings settings;
  settings.key_colour = kPureBlue;
  settings.screen.spill = round % 2 == 0 ? 100 : 60;
  return settings;
}

// Argument 0: the screen keyer, 1: the window rule.
void BM_PreviewParameterChange(benchmark::State& state) {
  const ExportInputs& inputs = Inputs();
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(inputs.scene, inputs.subject, kWindow);
  if (!copy.copy) return state.SkipWithError(copy.reason.c_str());
  std::int64_t round = 0;
  for (auto _ : state) {
    FullSizeSettings settings = Changed(round++);
    if (state.range(0) == 1) settings.keyer = Keyer::kWindow;
    const PreviewPicture shown = RenderPreview(*copy.copy, settings, PreviewLook::kComposite);
    if (!shown.image) return state.SkipWithError(shown.reason.c_str());
    benchmark::DoNotOptimize(shown.image->bytes.data());
  }
}
BENCHMARK(BM_PreviewParameterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A drop of a picture not seen before: new bytes, so the cache makes a copy.
void BM_PreviewNewDrop(benchmark::State& state) {
  const ExportInputs& inputs = Inputs();
  ReducedCopyCache cache;
  for (auto _ : state) {
    state.PauseTiming();
    SourcePicture dropped(std::span<const std::uint8_t>{});
    const std::span<const std::uint8_t> bytes = inputs.subject.bytes();
    dropped.Keep(ByteArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "dropped.jpg");
    state.ResumeTiming();
    const ReducedCopyOutcome copy = cache.Get(inputs.scene, dropped, kWindow);
    if (!copy.copy) return state.SkipWithError(copy.reason.c_str());
    const PreviewPicture shown = RenderPreview(*copy.copy, Changed(0), PreviewLook::kComposite);
    benchmark::DoNotOptimize(shown.image->bytes.data());
  }
}
BENCHMARK(BM_PreviewNewDrop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The export's full-size job for the same pictures, without encoding.
void BM_FullSizeJob(benchmark::State& state) {
  const ExportInputs& inputs = Inputs();
  for (auto _ : state) {
    const ExportedPicture made = MakeExportPicture(inputs, Changed(0), ExportShape::kComposite);
    if (!made.image) return state.SkipWithError(made.reason.c_str());
    benchmark::DoNotOptimize(made.image->bytes.data());
  }
}
BENCHMARK(BM_FullSizeJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace quorlin
