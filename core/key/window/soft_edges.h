#pragma once

#include <array>
#include <cstdint>

namespace quorlin {

// Opacity of a subject pixel by its distance from the key colour, where the
// distance is the largest of its three channel distances |red - key red|,
// |green - key green| and |blue - key blue| (0..255). Opacity 0 is backdrop
// (the scene shows), 255 is subject.
using OpacityTable = std::array<std::uint8_t, 256>;

// The window's rule and, beyond it, soft edges.
//
// With softness 0 this is the window's key rule exactly: a pixel is
// backdrop when each channel differs from the key's by less than the
// tolerance T, that is when its distance d < T; every other pixel is
// subject. So T <= 0 keys nothing and T >= 256 keys everything.
//
// With softness S > 0, pixels with d < T stay backdrop, pixels with
// d >= T + S are subject, and between the two the opacity rises linearly:
//   opacity(d) = round(255 * (d - T + 1) / (S + 1))   for T <= d < T + S,
// rounding halves up. The first pixel past the window's backdrop (d = T)
// gets 255 / (S + 1), the last before full opacity (d = T + S - 1) gets
// 255 * S / (S + 1), so the ramp never reaches either end inside itself,
// and S = 0 leaves no ramp at all.
OpacityTable MakeOpacityTable(std::int32_t tolerance, std::int32_t softness);

}  // namespace quorlin
