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

#include "core/composite/picture_encoder.h"
#include "core/composite/subject.h"
#include "core/form/full_size_export.h"
#include "core/picture/decoder.h"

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
    const ExportNotice notice = RunFullSizeExport(inputs, mask ? ExportKind::kMask : ExportKind::kComposite, path);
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
