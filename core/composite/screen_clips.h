#pragma once

#include <cstdint>
#include <vector>

namespace quorlin {

struct ScreenClips {
  int low = 0;  // thousandths of raw opacity
  int high = 1000;
};

// The clips the screen keyer uses when none are given, from the raw
// opacities of a sample of the subject's pixels (ScreenBackground's
// histogram, bin 0 = ScreenBackground::kRawLowest).
//
// Clean screen scatters around 0 by the noise, evenly to both sides. Pixels
// below 0 (more screen-coloured than the screen's estimate) are almost all
// screen, so that side shows the noise alone, undisturbed by the subject's
// soft edges above 0: the low clip is set where that side's 1st percentile
// lies, mirrored, so that about 99.5 % of the screen comes out clear. The
// high clip leaves the same margin below 1: an opaque subject colour near
// grey scatters by the same noise.
ScreenClips ChooseScreenClips(const std::vector<std::uint32_t>& raw_histogram);

}  // namespace quorlin
