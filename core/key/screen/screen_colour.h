#pragma once

#include <array>
#include <optional>

#include "core/image/image.h"

namespace quorlin {

// A screen colour as the screen keyer works with it: blue, green, red, the
// channel that dominates it and how far that channel exceeds the larger of
// the other two (its "excess"). A colour-difference key measures every pixel
// against that excess, so a colour without a clear dominant channel (grey,
// or two channels about equal) cannot be keyed that way.
struct ScreenColour {
  std::array<int, 3> bgr{};
  // 0 blue, 1 green, 2 red: a byte offset within a blue-green-red pixel.
  int dominant = 1;
  int excess = 0;
};

// The dominant channel and excess of a colour. On a tie the earlier channel
// (blue before green before red) dominates, with an excess of 0.
ScreenColour MakeScreenColour(int blue, int green, int red);

// Below this excess a key counts as grey: sensor noise and JPEG alone move a
// channel by a few levels, so a smaller difference says nothing about which
// pixels are screen.
inline constexpr int kMinScreenExcess = 24;

// The screen's colour, found from the subject's border (its outermost ring of
// pixels; pixels the file makes more than half transparent are left out).
//
// Screen-like border pixels are those whose dominant channel exceeds the
// other two clearly (by kMinScreenExcess). The channel that dominates most
// of them is the screen's; of the pixels it dominates, the median of each
// channel is a first estimate, which does not drift with the lighting's
// fall-off or with the subject's pixels on the border the way a mean does.
// The estimate is then refined once: the median again, over the pixels
// within a small distance of the first one.
//
// When no border pixel is screen-like the colour the border shows most is
// returned (FindAutoKey), which then is usually grey. None when the border
// is wholly transparent.
std::optional<ScreenColour> FindScreenColour(const Image& bgr, const Image* alpha);

// The screen a named key stands for, as this picture shows it: the key
// says which channel is the screen's, and the border pixels that channel
// dominates give its colour, found as FindScreenColour finds it. A key is
// often an ideal colour (pure blue or green, the window's picker starts at
// pure blue) that no real screen shows; measured against it, the screen's
// own excess falls short and open screen reads partly opaque. The key itself
// when no border pixel has its dominant channel.
ScreenColour ScreenColourLike(const Image& bgr, const Image* alpha, const ScreenColour& key);

}  // namespace quorlin
