// The window's full-size export of a 24-megapixel photograph: a 6000 x 4000
// JPEG subject on a blue backdrop over a 6000 x 4000 JPEG scene, from the
// kept file bytes to the written file, as the menu entry runs it (decode
// both, lay the scene out, key and blend, encode, write atomically). Beside
// it, the floor of the same file work: decoding the two JPEGs and encoding
// the result, without any compositing.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/photo_inputs.h"
#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/image/subject.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

using bench_photos::Inputs;
using bench_photos::kHeight;
using bench_photos::kPureBlue;
using bench_photos::kWidth;

std::string OutputPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("quorlin-export-bench-" + std::to_string(::getpid()) + name))
      .string();
}

// Argument 0: PNG, 1: JPEG, 2: the mask as PNG.
void BM_ExportFullSize(benchmark::State& state) {
  const ExportInputs& inputs = Inputs();
  const bool mask = state.range(0) == 2;
  const std::string path = OutputPath(state.range(0) == 1 ? ".jpg" : ".png");
  for (auto _ : state) {
    const ExportNotice notice = RunFullSizeExport(inputs, mask ? ExportKind::kMask : ExportKind::kComposite, FullSizeSettings{}, path);
    if (notice.icon != ExportNotice::Icon::kInformation) state.SkipWithError(notice.text.c_str());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetLabel(mask ? "mask to PNG" : state.range(0) == 1 ? "composite to JPEG" : "composite to PNG");
}
BENCHMARK(BM_ExportFullSize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The floor: both JPEGs decoded, one JPEG encoded, nothing composited.
void BM_DecodeTwoEncodeOneJpeg(benchmark::State& state) {
  const ExportInputs& inputs = Inputs();
  for (auto _ : state) {
    std::optional<Picture> scene = DecodePicture(inputs.scene.bytes());
    std::optional<Picture> subject = DecodePicture(inputs.subject.bytes());
    std::optional<Subject> pixels = SubjectFromPicture(std::move(*subject));
    benchmark::DoNotOptimize(scene);
    benchmark::DoNotOptimize(EncodePicture(pixels->bgr, PictureFormat::kJpeg));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DecodeTwoEncodeOneJpeg)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace quorlin
