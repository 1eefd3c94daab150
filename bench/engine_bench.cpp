// The engine's own work for one composite of the panels' 112 x 104 pictures,
// without any event dispatch.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/engine/blend.h"
#include "core/engine/key_mask.h"
#include "core/engine/panel_snapshot.h"

namespace quorlin {
namespace {

// A subject of varied colours on a pure blue backdrop, the composite's
// typical overlay.
ByteArray Overlay() {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 104; ++y)
    for (int x = 0; x < 112; ++x) {
      const bool subject = (x - 56) * (x - 56) + (y - 52) * (y - 52) < 40 * 40;
      if (subject)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(200 + x % 50), static_cast<std::uint8_t>(y * 2), 40});
      else
        rgb.insert(rgb.end(), {0, 0, 255});
    }
  return MakePanelSnapshot(112, 104, rgb);
}

ByteArray Base() {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 112 * 104; ++i)
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 3), 90});
  return MakePanelSnapshot(112, 104, rgb);
}

void BM_BuildKeyMask(benchmark::State& state) {
  const ByteArray overlay = Overlay();
  for (auto _ : state) benchmark::DoNotOptimize(BuildKeyMask(overlay, "100", 16711680, 112, 104));
}
BENCHMARK(BM_BuildKeyMask)->Unit(benchmark::kMicrosecond);

void BM_BlendByMask(benchmark::State& state) {
  const ByteArray base = Base();
  const ByteArray overlay = Overlay();
  const ByteArray mask = BuildKeyMask(overlay, "100", 16711680, 112, 104);
  const EventPump no_events = [] {};
  for (auto _ : state) benchmark::DoNotOptimize(BlendByMask(base, overlay, mask, no_events));
}
BENCHMARK(BM_BlendByMask)->Unit(benchmark::kMicrosecond);

// The 0/255 mask never mixes; a grey mask runs the three-step path on every byte.
void BM_BlendByMaskGrey(benchmark::State& state) {
  const ByteArray base = Base();
  const ByteArray overlay = Overlay();
  const ByteArray mask = MakePanelSnapshot(112, 104, std::vector<std::uint8_t>(112 * 104 * 3, 128));
  const EventPump no_events = [] {};
  for (auto _ : state) benchmark::DoNotOptimize(BlendByMask(base, overlay, mask, no_events));
}
BENCHMARK(BM_BlendByMaskGrey)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorlin
