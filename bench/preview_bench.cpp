// The full-size preview with a 24-megapixel photograph (6000 x 4000 JPEG
// subject on a blue backdrop, 6000 x 4000 JPEG scene) at a 1600 x 1000
// window: a change of a control, which keys the reduced copy again, and a
// new drop, which decodes both pictures, shrinks the subject and keys it
// (the time to the first redraw). Beside them, the full-size job the export
// runs for the same pictures.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/photo_inputs.h"
#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/image/picture_memory.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/preview_geometry.h"
#include "core/preview/preview_render.h"
#include "core/preview/reduced_copy.h"

namespace quorlin {
namespace {

using bench_photos::Inputs;
using bench_photos::kPureBlue;

constexpr PixelSize kWindow{1600, 1000};

// The window program's allocator settings, as its start sets them.
const ExportInputs& WindowInputs() {
  static const bool kept = (KeepPictureMemoryForAWindow(), true);
  (void)kept;
  return Inputs();
}

// Each change alternates the spill, so no result can be reused.
FullSizeSettings Changed(std::int64_t round) {
  FullSizeSettings settings;
  settings.key_colour = kPureBlue;
  settings.screen.spill = round % 2 == 0 ? 100 : 60;
  return settings;
}

// Argument 0: the screen keyer, 1: the window rule.
void BM_PreviewParameterChange(benchmark::State& state) {
  const ExportInputs& inputs = WindowInputs();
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

// At 100 %: the part of the picture a 1600 x 1000 window shows, with room
// to pan (KeyedPart), keyed with the key's plan kept while it serves.
// Argument 0: a long pan, which keys another part with the same settings;
// 1: the window rule's tolerance, which needs no new plan; 2: the screen
// keyer's spill, which makes a new plan, as a new key colour does.
void BM_PreviewActualSizeChange(benchmark::State& state) {
  const ExportInputs& inputs = WindowInputs();
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy =
      cache.Get(inputs.scene, inputs.subject, PixelSize{bench_photos::kWidth, bench_photos::kHeight});
  if (!copy.copy) return state.SkipWithError(copy.reason.c_str());
  const PicturePart parts[] = {KeyedPart(PicturePart{2000, 1500, kWindow.width, kWindow.height}, copy.copy->full),
                               KeyedPart(PicturePart{3600, 500, kWindow.width, kWindow.height}, copy.copy->full)};
  FullSizeSettings settings = Changed(0);
  if (state.range(0) == 1) settings.keyer = Keyer::kWindow;
  Outcome<FullSizeKeyPlan> plan = PlanFullSize(copy.copy->subject, settings);
  if (!plan) return state.SkipWithError("no plan");
  std::int64_t round = 0;
  for (auto _ : state) {
    ++round;
    if (state.range(0) == 1) settings.tolerance_text_gbk = round % 2 == 0 ? "100" : "80";
    if (state.range(0) == 2) {
      settings = Changed(round);
      plan = PlanFullSize(copy.copy->subject, settings);
    }
    const PicturePart& part = parts[state.range(0) == 0 ? round % 2 : 0];
    const PreviewPicture shown = RenderPreviewPart(*copy.copy, *plan, part, settings, PreviewLook::kComposite);
    if (!shown.image) return state.SkipWithError(shown.reason.c_str());
    benchmark::DoNotOptimize(shown.image->bytes.data());
  }
}
BENCHMARK(BM_PreviewActualSizeChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A drop of a picture not seen before: new bytes, so the cache makes a copy.
void BM_PreviewNewDrop(benchmark::State& state) {
  const ExportInputs& inputs = WindowInputs();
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
  const ExportInputs& inputs = WindowInputs();
  for (auto _ : state) {
    const ExportedPicture made = MakeExportPicture(inputs, Changed(0), ExportShape::kComposite);
    if (!made.image) return state.SkipWithError(made.reason.c_str());
    benchmark::DoNotOptimize(made.image->bytes.data());
  }
}
BENCHMARK(BM_FullSizeJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace quorlin
