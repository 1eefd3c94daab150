// The panel work of one composite: snapshots of the panels and a result set
// as a panel's background picture, at the panels' 112 x 104.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/engine/panel_snapshot.h"
#include "core/panel/draw_panel.h"

namespace quorlin {
namespace {

ByteArray Snapshot(int width, int height) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(x ^ y)});
  return MakePanelSnapshot(width, height, rgb);
}

void BM_TakeSnapshot(benchmark::State& state) {
  const DrawPanel panel(112, 104, 0xFFFFFF, BackgroundMode::kTile, Snapshot(112, 104));
  for (auto _ : state) benchmark::DoNotOptimize(panel.TakeSnapshot());
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMicrosecond);

// Decoding the BMP and laying it out, in both modes the panels use.
void BM_SetBackgroundPicture(benchmark::State& state) {
  const auto mode = static_cast<BackgroundMode>(state.range(0));
  DrawPanel panel(112, 104, 0xFFFFFF, mode, ByteArray());
  const ByteArray snapshot = Snapshot(112, 104);
  for (auto _ : state) {
    panel.SetBackgroundPicture(snapshot);
    benchmark::DoNotOptimize(panel.content().data());
  }
}
BENCHMARK(BM_SetBackgroundPicture)
    ->Arg(static_cast<int>(BackgroundMode::kTile))
    ->Arg(static_cast<int>(BackgroundMode::kFit))
    ->Unit(benchmark::kMicrosecond);

// Clearing the overlay panel after a drop shrinks its 548 x 485 start
// picture again from the kept decoded form.
void BM_ClearPanelFitShrink(benchmark::State& state) {
  DrawPanel panel(112, 104, 0xFFFFFF, BackgroundMode::kFit, Snapshot(548, 485));
  for (auto _ : state) {
    panel.ClearPanel();
    benchmark::DoNotOptimize(panel.content().data());
  }
}
BENCHMARK(BM_ClearPanelFitShrink)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorlin
