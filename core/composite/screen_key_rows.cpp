/*
 * Holds the screen keyer's per-pixel kernels, one specialisation per dominant channel, chosen once
 * per row from the rule. Unmix gives each pixel its opacity and its despilled, screen-removed
 * colour, scaled by 255. The composite row blends that colour over the scene. The cut-out row
 * divides by opacity through a reciprocal table, keeping the loop free of division.
 */
#include "core/composite/screen_key_rows.h"

#include <algorithm>
#include <array>

// As in mask_blend.cpp: a second copy of each loop for AVX2 where the
// dynamic loader can choose it. The result bytes are the same either way:
// the loops use integers only.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUORLIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORLIN_VECTOR_CLONES
#endif

namespace quorlin {
namespace {

// v / 255 rounded to the nearest integer, for v up to 255 * 255.
inline std::int32_t Divide255(std::int32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// 65536 / a rounded, and 0 for a = 0: F = (a·F * table[a] + 32768) >> 16.
constexpr std::array<std::uint32_t, 256> MakeReciprocals() {
  std::array<std::uint32_t, 256> table{};
  // Entry 0 stays 0, so a fully transparent pixel cuts out as black. Entry 128 is 512, and entry
  // 255 is 257.
  for (std::uint32_t a = 1; a < 256; ++a) table[a] = (65536 + a / 2) / a;
  return table;
}
constexpr std::array<std::uint32_t, 256> kReciprocals = MakeReciprocals();

// One pixel's opacity (0..255) and a·F scaled by 255 (0..255 * a), the
// dominant channel despilled. D is the dominant channel.
template <int D>
inline void Unmix(const ScreenRow& row, std::int32_t offset, std::size_t x, std::int32_t& opacity,
                  std::int32_t (&weighted)[3]) {
  // The two channels other than the dominant one.
  constexpr int O1 = (D + 1) % 3, O2 = (D + 2) % 3;
  const std::uint8_t* p = row.bgr + 3 * x;
  const std::int32_t i[3] = {p[0], p[1], p[2]};
  // A pixel less dominant than the screen has negative excess, so a12 rises above offset and
  // clamps to 4096, fully opaque.
  const std::int32_t excess = i[D] - std::max(i[O1], i[O2]);
  std::int32_t a12 = offset - ((excess * row.gain[x]) >> 8);
  a12 = std::clamp(a12, 0, 4096);
  // Rescales 0..4096 to 0..255, rounded: 2048 gives 128.
  std::int32_t a = (a12 * 255 + 2048) >> 12;
  if (row.alpha != nullptr) a = Divide255(a * row.alpha[x]);
  const std::int32_t rest = 255 - a;
  for (int c = 0; c < 3; ++c) {
    // The screen is in sixteenths, so the shift leaves (255 - a) * B on the same 255-scaled
    // footing as 255 * I.
    const std::int32_t w = 255 * i[c] - ((rest * row.screen[c][x] + 8) >> 4);
    weighted[c] = std::clamp(w, 0, 255 * a);
  }
  // Only the dominant channel's excess over the larger other channel is reduced, and by spill /
  // 256 of it.
  const std::int32_t over = std::max(weighted[D] - std::max(weighted[O1], weighted[O2]), 0);
  weighted[D] -= (over * row.spill[x]) >> 8;
  opacity = a;
}

template <int D>
QUORLIN_VECTOR_CLONES void CompositeRow(const ScreenRow& row, std::int32_t offset, const std::uint8_t* __restrict scene,
                                        std::uint8_t* out, std::uint8_t* __restrict mask, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::int32_t a;
    std::int32_t w[3];
    Unmix<D>(row, offset, x, a, w);
    const std::int32_t rest = 255 - a;
    // Divide255 of 255 * 255 gives exactly 255, so a result at full value cannot overflow the
    // byte.
    for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<std::uint8_t>(Divide255(w[c] + rest * scene[3 * x + c]));
    if (mask != nullptr) mask[x] = static_cast<std::uint8_t>(a);
  }
}

template <int D>
QUORLIN_VECTOR_CLONES void CutOutRow(const ScreenRow& row, std::int32_t offset, std::uint8_t* __restrict bgra,
                                     std::uint8_t* __restrict mask, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::int32_t a;
    std::int32_t w[3];
    Unmix<D>(row, offset, x, a, w);
    const std::uint32_t reciprocal = kReciprocals[static_cast<std::size_t>(a)];
    for (int c = 0; c < 3; ++c) {
      // With a = 128 and w = 255 * 128, f = (32640 * 512 + 32768) >> 16 = 255. The min catches
      // rounding above 255.
      const std::uint32_t f = (static_cast<std::uint32_t>(w[c]) * reciprocal + 32768) >> 16;
      bgra[4 * x + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(f, 255));
    }
    bgra[4 * x + 3] = static_cast<std::uint8_t>(a);
    if (mask != nullptr) mask[x] = static_cast<std::uint8_t>(a);
  }
}

}  // namespace

void ScreenCompositeRow(const ScreenRow& row, const ScreenRowRule& rule, const std::uint8_t* scene,
                        std::uint8_t* out, std::uint8_t* mask, std::size_t pixels) {
  // Any dominant value other than 0 or 1 is treated as channel 2.
  switch (rule.dominant) {
    case 0: CompositeRow<0>(row, rule.offset, scene, out, mask, pixels); break;
    case 1: CompositeRow<1>(row, rule.offset, scene, out, mask, pixels); break;
    default: CompositeRow<2>(row, rule.offset, scene, out, mask, pixels); break;
  }
}

void ScreenCutOutRow(const ScreenRow& row, const ScreenRowRule& rule, std::uint8_t* bgra, std::uint8_t* mask,
                     std::size_t pixels) {
  switch (rule.dominant) {
    case 0: CutOutRow<0>(row, rule.offset, bgra, mask, pixels); break;
    case 1: CutOutRow<1>(row, rule.offset, bgra, mask, pixels); break;
    default: CutOutRow<2>(row, rule.offset, bgra, mask, pixels); break;
  }
}

}  // namespace quorlin
