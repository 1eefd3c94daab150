#include "core/key/screen/screen_key_rows.h"

#include <algorithm>
#include <cstring>

#include "core/image/vector_clones.h"

namespace quorlin {
namespace {

// v / 255 rounded to the nearest integer, for 0 <= v <= 255 * 255.
inline std::int32_t Divide255(std::int32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// 65536 / a rounded, and 0 for a = 0: F = (a·F * table[a] + 32768) >> 16.
constexpr std::array<std::uint32_t, 256> MakeReciprocals() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t a = 1; a < 256; ++a) table[a] = (65536 + a / 2) / a;
  return table;
}
constexpr std::array<std::uint32_t, 256> kReciprocals = MakeReciprocals();

// The key's opacity (0..255) and the despill weight near the screen of
// each pixel, from its colour and its control values, kept for the passes
// that look at a pixel's neighbours before it is keyed.
template <int D>
QUORLIN_VECTOR_CLONES void KeyAheadPixels(const std::uint8_t* __restrict bgr, const std::int32_t* __restrict gain,
                                          const std::int32_t* __restrict near_screen_weight,
                                          const std::int32_t* __restrict offset, OpacityRamp ramp,
                                          std::int32_t partial_spill, std::uint8_t* __restrict opacity,
                                          std::int16_t* __restrict near_screen, std::size_t pixels) {
  constexpr int O1 = (D + 1) % 3, O2 = (D + 2) % 3;
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t* pixel = bgr + 3 * x;
    const std::int32_t excess = pixel[D] - std::max(pixel[O1], pixel[O2]);
    // Extrapolated at the picture's edges, a gain could fall below 0, and
    // a despill weight leave 0..256.
    const std::int32_t o = std::clamp(offset[x] - ((excess * std::max(gain[x], 0)) >> 8), 0, 4096);
    const std::int32_t a = std::min(std::max(o, ramp.knee + (((o - ramp.knee) * ramp.steepness) >> 8)), 4096);
    opacity[x] = static_cast<std::uint8_t>((a * 255 + 2048) >> 12);
    const std::int32_t veil_spill = o < ramp.despill_below ? partial_spill : 0;
    near_screen[x] = static_cast<std::int16_t>(std::max(std::clamp(near_screen_weight[x], 0, 256), veil_spill));
  }
}

// The same despill weights for opacities worked out beforehand.
QUORLIN_VECTOR_CLONES
void GivenOpacityPixels(const std::uint8_t* __restrict key, const std::int16_t* __restrict near_screen,
                        std::int32_t partial_spill, std::int16_t* __restrict opacity,
                        std::int16_t* __restrict spill, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    // Both read first, so that the choice is a blend and not a branch.
    const std::int32_t opacity_byte = key[x], near = near_screen[x];
    opacity[x] = static_cast<std::int16_t>(opacity_byte);
    spill[x] = static_cast<std::int16_t>(opacity_byte < 255 ? partial_spill : near);
  }
}

QUORLIN_VECTOR_CLONES
void TimesFileAlpha(const std::uint8_t* __restrict alpha, const std::int16_t* __restrict key,
                    std::int16_t* __restrict opacity, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) opacity[x] = static_cast<std::int16_t>(Divide255(key[x] * alpha[x]));
}

// a·F times 255 for each channel of one pixel, a the key's opacity (the
// file's own transparency is no screen and is not unmixed): 255 I -
// (255 - a) B within 0 .. 255 a, then despilled.
template <int D>
inline void Unmix(const std::uint8_t* in, std::int32_t a, const std::int32_t* screen, std::int32_t spill,
                  std::int32_t (&weighted)[3]) {
  constexpr int O1 = (D + 1) % 3, O2 = (D + 2) % 3;
  const std::int32_t rest = 255 - a;
  for (int c = 0; c < 3; ++c) {
    const std::int32_t w = 255 * in[c] - ((rest * screen[c] + 8) >> 4);
    weighted[c] = std::clamp(w, 0, 255 * a);
  }
  const std::int32_t over = std::max(weighted[D] - std::max(weighted[O1], weighted[O2]), 0);
  weighted[D] -= (over * spill) >> 8;
}

template <int D>
QUORLIN_VECTOR_CLONES void CompositePixels(std::uint8_t* bgr, const std::uint8_t* __restrict scene,
                                           const std::int16_t* __restrict opacity,
                                           const std::int32_t* __restrict screen,
                                           const std::int16_t* __restrict spill, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::int32_t a = opacity[x];
    std::int32_t w[3];
    Unmix<D>(bgr + 3 * x, a, screen + 3 * x, spill[x], w);
    for (int c = 0; c < 3; ++c) {
      bgr[3 * x + c] = static_cast<std::uint8_t>(Divide255(w[c] + (255 - a) * scene[3 * x + c]));
    }
  }
}

// The same for opaque pixels (a = 255), where it comes to this: the scene
// and the clean screen drop out, the two other channels stay, and the
// dominant one loses `near_screen` / 256 of its excess over the larger of
// them.
template <int D>
QUORLIN_VECTOR_CLONES void DespillOpaquePixels(std::uint8_t* __restrict bgr, const std::int16_t* __restrict near_screen,
                                               std::size_t pixels) {
  constexpr int O1 = (D + 1) % 3, O2 = (D + 2) % 3;
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint8_t* pixel = bgr + 3 * x;
    const std::int32_t over = 255 * std::max(pixel[D] - std::max(pixel[O1], pixel[O2]), 0);
    pixel[D] = static_cast<std::uint8_t>(Divide255(255 * pixel[D] - ((over * near_screen[x]) >> 8)));
  }
}

// The same with the file's opacity f multiplied in: (a·F) f + (1 - a f) S,
// over 255 * 255 and rounded.
template <int D>
void CompositePixelsWithAlpha(std::uint8_t* bgr, const std::uint8_t* scene, const std::int16_t* key,
                              const std::uint8_t* file_alpha, const std::int32_t* screen,
                              const std::int16_t* spill, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::int32_t w[3];
    Unmix<D>(bgr + 3 * x, key[x], screen + 3 * x, spill[x], w);
    const std::int32_t f = file_alpha[x];
    const std::int32_t rest = 255 * 255 - key[x] * f;
    for (int c = 0; c < 3; ++c) {
      bgr[3 * x + c] = static_cast<std::uint8_t>((w[c] * f + rest * scene[3 * x + c] + 32512) / 65025);
    }
  }
}

template <int D>
QUORLIN_VECTOR_CLONES void CutOutPixels(const std::uint8_t* __restrict bgr, const std::int16_t* __restrict key,
                                        const std::int16_t* __restrict opacity,
                                        const std::int32_t* __restrict screen,
                                        const std::int16_t* __restrict spill, std::uint8_t* __restrict bgra,
                                        std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::int32_t a = key[x];
    std::int32_t w[3];
    Unmix<D>(bgr + 3 * x, a, screen + 3 * x, spill[x], w);
    const std::uint32_t reciprocal = kReciprocals[static_cast<std::size_t>(a)];
    const bool shown = opacity[x] > 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t f = (static_cast<std::uint32_t>(w[c]) * reciprocal + 32768) >> 16;
      bgra[4 * x + c] = shown ? static_cast<std::uint8_t>(std::min<std::uint32_t>(f, 255)) : 0;
    }
    bgra[4 * x + 3] = static_cast<std::uint8_t>(opacity[x]);
  }
}

using BlockKind = ScreenRowKeyer::BlockKind;

BlockKind Classify(const std::int16_t* opacity, const std::int16_t* spill_weight, std::size_t pixels) {
  std::int16_t any = 0, all = 255, spill = 0;
  for (std::size_t x = 0; x < pixels; ++x) {
    any |= opacity[x];
    all &= opacity[x];
    spill |= spill_weight[x];
  }
  if (any == 0) return BlockKind::kClear;
  if (all == 255 && spill == 0) return BlockKind::kOpaque;
  return BlockKind::kMixed;
}

// The kinds of `blocks` whole blocks, each of a fixed size so that its
// test is a few vector instructions.
QUORLIN_VECTOR_CLONES
void ClassifyBlocks(const std::int16_t* __restrict opacity, const std::int16_t* __restrict spill_weight,
                    std::size_t blocks, BlockKind* __restrict kinds) {
  constexpr std::size_t kBlock = ScreenRowKeyer::kBlock;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::int16_t any = 0, all = 255, spill = 0;
    for (std::size_t x = b * kBlock; x < (b + 1) * kBlock; ++x) {
      any |= opacity[x];
      all &= opacity[x];
      spill |= spill_weight[x];
    }
    kinds[b] = any == 0 ? BlockKind::kClear : all == 255 && spill == 0 ? BlockKind::kOpaque : BlockKind::kMixed;
  }
}

// The kinds of the blocks of a row without the file's own opacity, whose
// opacities are the key's, read straight from the key's bytes (the last
// block may be short): clear where every opacity is 0, opaque where every
// one is 255 and so every despill weight the one near the screen, 0, and
// opaque to despill where those weights are not all 0. Read eight bytes at
// a time, this costs a block a few instructions, and only the mixed blocks
// need their opacities and weights widened.
void KeyBlockKinds(const std::uint8_t* key, const std::int16_t* near_screen, std::size_t pixels,
                   BlockKind* kinds) {
  constexpr std::size_t kBlock = ScreenRowKeyer::kBlock;
  static_assert(kBlock == 16, "a block's opacities are read as two 64-bit words");
  const std::size_t whole = pixels / kBlock;
  for (std::size_t b = 0; b < whole; ++b) {
    std::uint64_t opacity[2], near[4];
    std::memcpy(opacity, key + b * kBlock, sizeof opacity);
    std::memcpy(near, near_screen + b * kBlock, sizeof near);
    const bool clear = (opacity[0] | opacity[1]) == 0;
    const bool opaque = (opacity[0] & opacity[1]) == ~std::uint64_t{0};
    const bool despill = (near[0] | near[1] | near[2] | near[3]) != 0;
    kinds[b] = clear    ? BlockKind::kClear
               : !opaque ? BlockKind::kMixed
               : despill ? BlockKind::kOpaqueDespill
                         : BlockKind::kOpaque;
  }
  if (whole * kBlock < pixels) {
    std::uint8_t any = 0, all = 255;
    std::int16_t near = 0;
    for (std::size_t x = whole * kBlock; x < pixels; ++x) any |= key[x], all &= key[x], near |= near_screen[x];
    kinds[whole] = any == 0     ? BlockKind::kClear
                   : all != 255 ? BlockKind::kMixed
                   : near != 0  ? BlockKind::kOpaqueDespill
                                : BlockKind::kOpaque;
  }
}

// Splits `count` pixels into runs of whole blocks of the kinds `kinds`
// (the last block may be short) and hands each run to `flush(begin, end,
// kind)`.
template <typename Flush>
void ForEachRun(const BlockKind* kinds, std::size_t count, Flush&& flush) {
  constexpr std::size_t kBlock = ScreenRowKeyer::kBlock;
  const std::size_t blocks = (count + kBlock - 1) / kBlock;
  std::size_t run_start = 0;
  for (std::size_t b = 1; b < blocks; ++b) {
    if (kinds[b] != kinds[b - 1]) {
      flush(run_start, b * kBlock, kinds[b - 1]);
      run_start = b * kBlock;
    }
  }
  flush(run_start, count, kinds[blocks - 1]);
}

template <int D>
void CompositeRun(std::uint8_t* bgr, const std::uint8_t* scene, const std::int16_t* key, const std::int16_t* opacity,
                  const std::uint8_t* file_alpha, const std::int32_t* screen, const std::int16_t* spill,
                  std::size_t pixels) {
  if (file_alpha == nullptr) {
    CompositePixels<D>(bgr, scene, opacity, screen, spill, pixels);
  } else {
    CompositePixelsWithAlpha<D>(bgr, scene, key, file_alpha, screen, spill, pixels);
  }
}

}  // namespace

ScreenRowKeyer::ScreenRowKeyer(int dominant, std::int32_t partial_spill, OpacityRamp ramp)
    : dominant_(std::clamp(dominant, 0, 2)),
      partial_spill_(std::clamp(partial_spill, 0, 256)),
      ramp_{std::clamp(ramp.knee, 0, 4096), std::clamp(ramp.steepness, 256, OpacityRamp::kMaxSteepness),
            std::clamp(ramp.despill_below, 0, 4096)} {}

const std::int16_t* ScreenRowKeyer::Opacity(const ScreenRow& row, std::size_t first_pixel, std::size_t pixels) {
  const std::uint8_t* key = row.key + first_pixel;
  const std::int16_t* near_screen = row.near_screen + first_pixel;
  if (row.alpha == nullptr) {
    KeyBlockKinds(key, near_screen, pixels, kinds_.data());
    return nullptr;
  }
  const std::size_t whole = pixels / kBlock, rest = whole * kBlock;
  GivenOpacityPixels(key, near_screen, partial_spill_, key_.data(), spill_.data(), pixels);
  TimesFileAlpha(row.alpha + first_pixel, key_.data(), opacity_.data(), pixels);
  ClassifyBlocks(opacity_.data(), spill_.data(), whole, kinds_.data());
  if (rest < pixels) kinds_[whole] = Classify(opacity_.data() + rest, spill_.data() + rest, pixels - rest);
  return opacity_.data();
}

const std::int16_t* ScreenRowKeyer::MixedRun(const ScreenRow& row, std::size_t first_pixel, std::size_t begin,
                                             std::size_t end) {
  if (row.alpha == nullptr) {
    GivenOpacityPixels(row.key + first_pixel + begin, row.near_screen + first_pixel + begin, partial_spill_,
                       key_.data() + begin, spill_.data() + begin, end - begin);
    return key_.data();
  }
  return opacity_.data();
}

void ScreenRowKeyer::UnmixAt(const ScreenRow& row, std::uint8_t* bgr, std::size_t x, std::int32_t a) const {
  a = std::clamp(a, 1, 255);
  std::int32_t w[3];
  std::uint8_t* pixel = bgr + 3 * x;
  switch (dominant_) {
    case 0: Unmix<0>(pixel, a, row.screen + 3 * x, partial_spill_, w); break;
    case 1: Unmix<1>(pixel, a, row.screen + 3 * x, partial_spill_, w); break;
    default: Unmix<2>(pixel, a, row.screen + 3 * x, partial_spill_, w); break;
  }
  // The cut-out's own division, so the colour is the one it would show.
  const std::uint32_t reciprocal = kReciprocals[static_cast<std::size_t>(a)];
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t f = (static_cast<std::uint32_t>(w[c]) * reciprocal + 32768) >> 16;
    pixel[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(f, 255));
  }
}

void ScreenRowKeyer::KeyOpacity(const ScreenControlRow& control, const std::uint8_t* bgr, std::uint8_t* key,
                                std::int16_t* near_screen, std::size_t pixels) {
  const auto key_ahead = dominant_ == 0   ? KeyAheadPixels<0>
                         : dominant_ == 1 ? KeyAheadPixels<1>
                                          : KeyAheadPixels<2>;
  key_ahead(bgr, control.gain, control.near_screen, control.offset, ramp_, partial_spill_, key, near_screen, pixels);
}

void ScreenRowKeyer::WriteMask(const ScreenRow& row, const std::int16_t* file_opacity, std::size_t first_pixel,
                               std::size_t pixels, std::uint8_t* mask) {
  if (file_opacity == nullptr) {
    std::memcpy(mask + first_pixel, row.key + first_pixel, pixels);
  } else {
    for (std::size_t x = 0; x < pixels; ++x) mask[first_pixel + x] = static_cast<std::uint8_t>(file_opacity[x]);
  }
}

void ScreenRowKeyer::Composite(const ScreenRow& row, std::uint8_t* bgr, const std::uint8_t* scene,
                               std::uint8_t* mask, std::size_t pixels) {
  for (std::size_t chunk = 0; chunk < pixels; chunk += kChunk) {
    const std::size_t count = std::min(kChunk, pixels - chunk);
    const std::int16_t* file_opacity = Opacity(row, chunk, count);
    if (mask != nullptr) WriteMask(row, file_opacity, chunk, count, mask);
    // Runs of blocks of one kind, each handled at once.
    const auto flush = [&](std::size_t begin, std::size_t end, BlockKind kind) {
      const std::size_t first = chunk + begin, length = end - begin;
      if (kind == BlockKind::kClear) {
        std::memcpy(bgr + 3 * first, scene + 3 * first, 3 * length);
      } else if (kind == BlockKind::kOpaqueDespill) {
        const auto despill = dominant_ == 0   ? DespillOpaquePixels<0>
                             : dominant_ == 1 ? DespillOpaquePixels<1>
                                              : DespillOpaquePixels<2>;
        despill(bgr + 3 * first, row.near_screen + first, length);
      } else if (kind == BlockKind::kMixed) {
        const std::int16_t* opacity = MixedRun(row, chunk, begin, end);
        const std::uint8_t* file_alpha = row.alpha != nullptr ? row.alpha + first : nullptr;
        const auto run = dominant_ == 0   ? CompositeRun<0>
                         : dominant_ == 1 ? CompositeRun<1>
                                          : CompositeRun<2>;
        run(bgr + 3 * first, scene + 3 * first, key_.data() + begin, opacity + begin, file_alpha,
            row.screen + 3 * first, spill_.data() + begin, length);
      }
    };
    ForEachRun(kinds_.data(), count, flush);
  }
}

void ScreenRowKeyer::CutOut(const ScreenRow& row, const std::uint8_t* bgr, std::uint8_t* bgra, std::uint8_t* mask,
                            std::size_t pixels) {
  for (std::size_t chunk = 0; chunk < pixels; chunk += kChunk) {
    const std::size_t count = std::min(kChunk, pixels - chunk);
    const std::int16_t* file_opacity = Opacity(row, chunk, count);
    if (mask != nullptr) WriteMask(row, file_opacity, chunk, count, mask);
    // Clear runs are transparent black, opaque runs the subject's own
    // colours; only the others unmix.
    const auto flush = [&](std::size_t begin, std::size_t end, BlockKind kind) {
      const std::uint8_t* in = bgr + 3 * (chunk + begin);
      std::uint8_t* out = bgra + 4 * (chunk + begin);
      const std::size_t length = end - begin;
      if (kind == BlockKind::kClear) {
        std::memset(out, 0, 4 * length);
      } else if (kind == BlockKind::kOpaque) {
        for (std::size_t x = 0; x < length; ++x) {
          out[4 * x] = in[3 * x], out[4 * x + 1] = in[3 * x + 1], out[4 * x + 2] = in[3 * x + 2];
          out[4 * x + 3] = 255;
        }
      } else {
        const std::int16_t* opacity = MixedRun(row, chunk, begin, end);
        const std::int32_t* screen = row.screen + 3 * (chunk + begin);
        const auto cut = dominant_ == 0 ? CutOutPixels<0> : dominant_ == 1 ? CutOutPixels<1> : CutOutPixels<2>;
        cut(in, key_.data() + begin, opacity + begin, screen, spill_.data() + begin, out, length);
      }
    };
    ForEachRun(kinds_.data(), count, flush);
  }
}

}  // namespace quorlin
