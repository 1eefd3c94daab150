#include "core/key/screen/screen_clips.h"

#include <algorithm>

#include "core/key/screen/screen_background.h"

namespace quorlin {
namespace {

// Too few screen samples to read a percentile from: a margin that suits
// the noise of ordinary cameras.
constexpr int kDefaultLow = 25;
constexpr std::uint64_t kMinSamples = 64;
constexpr int kLowest = 20;
constexpr int kLowestCovered = 10;
constexpr int kHighest = 150;
constexpr int kHigh = 900;

}  // namespace

ScreenClips ChooseScreenClips(const std::vector<std::uint32_t>& raw_histogram) {
  const int zero = -ScreenBackground::kRawLowest;  // the bin of raw opacity 0
  std::uint64_t below = 0;
  for (int bin = 0; bin < zero && bin < static_cast<int>(raw_histogram.size()); ++bin) below += raw_histogram[bin];
  ScreenClips clips;
  clips.low = kDefaultLow;
  clips.low_covered = kDefaultLow;
  if (below >= kMinSamples) {
    const std::uint64_t tail = below / 100;
    std::uint64_t seen = 0;
    int bin = 0;
    while (bin < zero && seen + raw_histogram[bin] <= tail) seen += raw_histogram[bin++];
    clips.low = std::clamp(zero - bin, kLowest, kHighest);
    clips.low_covered = std::clamp((zero - bin) / 15, kLowestCovered, kHighest);
  }
  clips.high = kHigh;
  return clips;
}

}  // namespace quorlin
