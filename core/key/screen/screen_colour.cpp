#include "core/key/screen/screen_colour.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/key/auto_key.h"
#include "core/key/border_ring.h"

namespace quorlin {

ScreenColour MakeScreenColour(int blue, int green, int red) {
  ScreenColour colour;
  colour.bgr = {blue, green, red};
  colour.dominant = 0;
  for (int c = 1; c < 3; ++c) {
    if (colour.bgr[c] > colour.bgr[colour.dominant]) colour.dominant = c;
  }
  const int d = colour.dominant;
  colour.excess = colour.bgr[d] - std::max(colour.bgr[(d + 1) % 3], colour.bgr[(d + 2) % 3]);
  return colour;
}

namespace {

using Pixel = std::array<std::uint8_t, 3>;

std::vector<Pixel> VisibleBorder(const Image& bgr, const Image* alpha) {
  std::vector<Pixel> border;
  border.reserve(2 * (static_cast<std::size_t>(bgr.width) + static_cast<std::size_t>(bgr.height)));
  ForEachBorderPixel(bgr, alpha, [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = bgr.Row(y) + 3 * static_cast<std::size_t>(x);
    border.push_back({p[0], p[1], p[2]});
  });
  return border;
}

bool Dominates(const Pixel& p, int c, int min_excess) {
  return p[c] - std::max(p[(c + 1) % 3], p[(c + 2) % 3]) >= min_excess;
}

// The lower median of each channel over the pixels `take` accepts, or none
// when it accepts none.
template <typename Take>
std::optional<ScreenColour> MedianColour(const std::vector<Pixel>& pixels, Take&& take) {
  std::array<std::array<std::uint32_t, 256>, 3> histograms{};
  std::uint32_t count = 0;
  for (const Pixel& p : pixels) {
    if (!take(p)) continue;
    ++count;
    for (int c = 0; c < 3; ++c) ++histograms[c][p[c]];
  }
  if (count == 0) return std::nullopt;
  std::array<int, 3> median{};
  for (int c = 0; c < 3; ++c) {
    std::uint32_t seen = 0;
    int v = 0;
    while ((seen += histograms[c][v]) < (count + 1) / 2) ++v;
    median[c] = v;
  }
  return MakeScreenColour(median[0], median[1], median[2]);
}

// The median screen colour of the border pixels that `channel` dominates,
// refined once; none when it dominates none of them.
std::optional<ScreenColour> BorderScreenOf(const std::vector<Pixel>& border, int channel) {
  const std::optional<ScreenColour> first =
      MedianColour(border, [&](const Pixel& p) { return Dominates(p, channel, kMinScreenExcess); });
  if (!first) return std::nullopt;
  // Close enough to the first estimate to be the same screen under other
  // light: the lighting moves all channels together, by a fraction of the
  // excess at most.
  const int reach = std::max(20, first->excess / 3);
  const std::optional<ScreenColour> refined = MedianColour(border, [&](const Pixel& p) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(p[c] - first->bgr[c]) > reach) return false;
    }
    return true;
  });
  return refined ? refined : first;
}

}  // namespace

std::optional<ScreenColour> FindScreenColour(const Image& bgr, const Image* alpha) {
  const std::vector<Pixel> border = VisibleBorder(bgr, alpha);
  if (border.empty()) return std::nullopt;

  std::array<std::size_t, 3> dominated{};
  for (const Pixel& p : border) {
    for (int c = 0; c < 3; ++c) dominated[c] += Dominates(p, c, kMinScreenExcess) ? 1 : 0;
  }
  const int channel = static_cast<int>(std::max_element(dominated.begin(), dominated.end()) - dominated.begin());
  if (dominated[channel] == 0) {
    const std::optional<ColourValue> key = FindAutoKey(bgr, alpha);
    if (!key) return std::nullopt;
    return MakeScreenColour((*key >> 16) & 0xFF, (*key >> 8) & 0xFF, *key & 0xFF);
  }
  return BorderScreenOf(border, channel);
}

ScreenColour ScreenColourLike(const Image& bgr, const Image* alpha, const ScreenColour& key) {
  const std::vector<Pixel> border = VisibleBorder(bgr, alpha);
  return BorderScreenOf(border, key.dominant).value_or(key);
}

}  // namespace quorlin
