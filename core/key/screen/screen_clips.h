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
// soft edges above 0. On open screen the low clip is a third of that
// side's 1st percentile, mirrored: lower than the noise's reach, because
// the unmixing takes a faint residue of screen colour out again where a
// higher clip would cut faint hair away, yet high enough that the noise
// leaves no film over the screen. Where the subject covers the screen
// (cells with little clean screen, screen_background.h) the clip is a
// fifteenth of it: faint smoke and veils cover large areas there, and
// clipping them costs more than the noise a lower clip lets through (most
// on blue screens, whose noise is wider; bench/keying/README.md).
//
// The high clip is 0.9: spill of the screen's light on the subject's edge
// and subject colours near grey read as up to a tenth transparent. The
// opacity climbs steeply to solid only over the last stretch below it
// (OpacityRamp, screen_key_rows.h); below that a veil keeps the opacity
// colour difference reads.
ScreenClips ChooseScreenClips(const std::vector<std::uint32_t>& raw_histogram);

}  // namespace quorlin
