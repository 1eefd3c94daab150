// Full-size compositing: the mask-and-blend loop alone, per pixel, on one
// core. A 4000 x 3000 picture does not fit any cache, so that figure is
// bounded by memory bandwidth; the in-cache figure shows the loop itself.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/key/screen/screen_key.h"
#include "core/key/window/full_size_mask.h"
#include "core/key/window/mask_blend.h"
#include "core/key/window/window_composite.h"

namespace quorlin {
namespace {

constexpr ColourValue kPureBlue = 16711680;

// A subject whose pixels alternate in runs between backdrop blue and other
// colours, so both outcomes of the key test occur throughout.
std::vector<std::uint8_t> SubjectBytes(std::size_t pixels) {
  std::vector<std::uint8_t> bytes(3 * pixels);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < pixels; ++i) {
    state = state * 1664525u + 1013904223u;
    const bool backdrop = (i / 37) % 3 != 0;
    bytes[3 * i] = backdrop ? static_cast<std::uint8_t>(200 + (state >> 27)) : static_cast<std::uint8_t>(state >> 8);
    bytes[3 * i + 1] = static_cast<std::uint8_t>(state >> (backdrop ? 29 : 16));
    bytes[3 * i + 2] = static_cast<std::uint8_t>(state >> (backdrop ? 28 : 24));
  }
  return bytes;
}

// Arguments: width, height. Rows are blended one after another, as the
// composite does; the subject is restored between runs outside the timing.
void BM_HardKeyBlend(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  const auto height = static_cast<std::size_t>(state.range(1));
  const std::vector<std::uint8_t> original = SubjectBytes(width * height);
  std::vector<std::uint8_t> subject = original;
  const std::vector<std::uint8_t> scene(original.size(), 90);
  HardKeyBlend blend(MakeKeyRule(ReadKeySettings(kPureBlue, "100")));
  for (auto _ : state) {
    state.PauseTiming();
    subject = original;
    state.ResumeTiming();
    for (std::size_t y = 0; y < height; ++y) blend.BlendRow(subject.data() + 3 * width * y, scene.data() + 3 * width * y, width);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * width * height));
}
BENCHMARK(BM_HardKeyBlend)->Args({4000, 64})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// The general path (soft edges, transparency, despill) for comparison:
// opacity through the table, then a rounded blend.
void BM_SoftKeyBlend(benchmark::State& state) {
  const std::size_t width = 4000, height = 64;
  const std::vector<std::uint8_t> original = SubjectBytes(width * height);
  std::vector<std::uint8_t> subject = original;
  const std::vector<std::uint8_t> scene(original.size(), 90);
  std::vector<std::uint8_t> opacity(width);
  const KeyRule rule = MakeKeyRule(ReadKeySettings(kPureBlue, "100"), 20);
  for (auto _ : state) {
    state.PauseTiming();
    subject = original;
    state.ResumeTiming();
    for (std::size_t y = 0; y < height; ++y) {
      KeyOpacityRow(subject.data() + 3 * width * y, nullptr, width, rule, opacity.data());
      BlendRowByOpacity(subject.data() + 3 * width * y, scene.data() + 3 * width * y, opacity.data(), width);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * width * height));
}
BENCHMARK(BM_SoftKeyBlend)->Unit(benchmark::kMillisecond);

// The memory floor of the same traffic: read two pictures, write one.
void BM_CopyFloor(benchmark::State& state) {
  const std::size_t pixels = 4000 * 3000;
  std::vector<std::uint8_t> subject(3 * pixels, 1);
  const std::vector<std::uint8_t> scene(3 * pixels, 90);
  for (auto _ : state) {
    for (std::size_t i = 0; i < subject.size(); ++i) subject[i] = static_cast<std::uint8_t>(subject[i] | scene[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

// A green-screen subject: a disc of other colours on a screen whose light
// falls off towards the right, with noise throughout.
Subject GreenScreenSubject(std::int32_t width, std::int32_t height) {
  Subject subject;
  subject.bgr = *NewImage(width, height, 3);
  std::uint32_t state = 1;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = subject.bgr.Row(y);
    for (std::int32_t x = 0; x < width; ++x, row += 3) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 29) - 4;
      const std::int64_t dx = x - width / 2, dy = y - height / 2;
      const bool inside = 4 * (dx * dx + dy * dy) < static_cast<std::int64_t>(height) * height;
      const int light = 15 * x / width;
      row[0] = static_cast<std::uint8_t>(inside ? 90 + noise : 60 - light + noise);
      row[1] = static_cast<std::uint8_t>(inside ? 110 + noise : 190 - light + noise);
      row[2] = static_cast<std::uint8_t>(inside ? 170 + noise : 70 - light + noise);
    }
  }
  return subject;
}

// The screen keyer's whole work on a 12-megapixel subject: the estimate of
// the screen and the clips, then the composite (or the cut-out). The
// subject is copied outside the timing.
void BM_ScreenKey(benchmark::State& state) {
  const bool cut_out = state.range(0) != 0;
  const Subject original = GreenScreenSubject(4000, 3000);
  const Image canvas = *NewImage(4000, 3000, 3);
  for (auto _ : state) {
    state.PauseTiming();
    Subject subject = original;
    state.ResumeTiming();
    const ScreenKeyPlan plan = PlanScreenKey(subject, {});
    auto result = cut_out ? ScreenKeyCutOut(std::move(subject), plan, false)
                          : ScreenKeyOverScene(std::move(subject), canvas, plan, false);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 4000 * 3000);
}
BENCHMARK(BM_ScreenKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The estimate alone.
void BM_ScreenKeyPlan(benchmark::State& state) {
  const Subject subject = GreenScreenSubject(4000, 3000);
  for (auto _ : state) benchmark::DoNotOptimize(PlanScreenKey(subject, {}));
}
BENCHMARK(BM_ScreenKeyPlan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin
