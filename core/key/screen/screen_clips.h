#pragma once

#include <cstdint>
#include <vector>

namespace quorlin {

struct ScreenClips {
  int low = 0;  // thousandths of raw opacity, on open screen
  int low_covered = 0;  // where the subject covers the screen
  int high = 1000;
};

// The clips the screen keyer uses when none are given, from the raw
// opacities of a sample of the subject's pixels (ScreenBackground's
// histogram, bin 0 = ScreenBackground::kRawLowest).
//
// Clean screen scatters around 0 by the noise, evenly to both sides. Pixels
// below 0 (more screen-coloured than the screen's estimate) are almost all
// screen, so that side shows the noise alone, undisturbed by the subject's
// soft edges above 0. The low clip is a gate, not an offset: a pixel read
// below it is clear, one read above it keeps its reading (taking the clip
// off the whole ramp made every veil and every pane of glass read the clip's
// share too transparent). On open screen it is that side's 1st percentile,
// mirrored, which holds the noise: a clear pixel must come out exactly 0,
// whatever its neighbours, or a trim finds the whole frame and a white
// background is no longer white (at a third of it, as the clip once was,
// the noise's tail left specks of up to 15/255 all over the screen; at the
// whole of it none were left on the keying benchmark's pictures, which
// lost no fine hair to it). Where the subject covers the screen (cells with
// little clean screen, screen_background.h) the clip is a fifteenth of it:
// faint smoke and veils cover large areas there, and clipping them costs
// more than the noise a lower clip lets through (most on blue screens,
// whose noise is wider; bench/keying/README.md).
//
// The high clip is 0.9: spill of the screen's light on the subject's edge
// and subject colours near grey read as up to a tenth transparent. The
// opacity climbs steeply to solid only over the last stretch below it
// (OpacityRamp, screen_key_rows.h); below that a veil keeps the opacity
// colour difference reads.
ScreenClips ChooseScreenClips(const std::vector<std::uint32_t>& raw_histogram);

}  // namespace quorlin
