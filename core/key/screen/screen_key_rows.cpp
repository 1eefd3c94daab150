#include "core/key/screen/screen_key_rows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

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

// Calls `body` with the screen's dominant channel (0 blue, 1 green, 2 red)
// as a constant, std::integral_constant<int, D>: each loop below is built
// once a channel, with the other two channels' offsets fixed, which is what
// lets the compiler vectorise it.
template <typename Body>
void WithDominant(int dominant, Body&& body) {
  switch (dominant) {
    case 0: body(std::integral_constant<int, 0>{}); return;
    case 1: body(std::integral_constant<int, 1>{}); return;
    default: body(std::integral_constant<int, 2>{}); return;
  }
}

// The key's opacity (0..255) and the despill weight near the screen of
// each pixel, from its colour and its control values, kept for the passes
// that look at a pixel's neighbours before it is keyed.
template <int D>
QUORLIN_VECTOR_CLONES void KeyAheadPixels(const std::uint8_t* __restrict bgr, const std::int32_t* __restrict gain,
                                          const std::int32_t* __restrict near_screen_weight,
                                          const std::int32_t* __restrict gate, OpacityRamp ramp,
                                          std::int32_t partial_spill, std::uint8_t* __restrict opacity,
                                          std::int16_t* __restrict near_screen, std::size_t pixels) {
  constexpr int O1 = (D + 1) % 3, O2 = (D + 2) % 3;
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t* pixel = bgr + 3 * x;
    const std::int32_t excess = pixel[D] - std::max(pixel[O1], pixel[O2]);
    // Extrapolated at the picture's edges, a gain could fall below 0, and
    // a despill weight leave 0..256.
    const std::int32_t read = ramp.offset - ((excess * std::max(gain[x], 0)) >> 8);
    const std::int32_t o = read <= gate[x] ? 0 : std::min(read, 4096);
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

// The cut-out of opaque pixels: their own colours, alpha 255.
QUORLIN_VECTOR_CLONES
void CopyOpaquePixels(const std::uint8_t* __restrict bgr, std::uint8_t* __restrict bgra, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    bgra[4 * x] = bgr[3 * x], bgra[4 * x + 1] = bgr[3 * x + 1], bgra[4 * x + 2] = bgr[3 * x + 2];
    bgra[4 * x + 3] = 255;
  }
}

using BlockKind = ScreenRowKeyer::BlockKind;

// What decides a block's kind: whether any opacity is above 0, whether all
// are 255, and whether any despill weight is above 0. The opacities and
// weights are summed up by OR and AND, which vectorise.
template <typename Level>
struct BlockSummary {
  Level any = 0;
  Level all = 255;
  std::int16_t spill = 0;
  void Add(Level opacity, std::int16_t weight) {
    any = static_cast<Level>(any | opacity);
    all = static_cast<Level>(all & opacity);
    spill = static_cast<std::int16_t>(spill | weight);
  }
  // Opacities lie within 0..255, so the AND is 255 only when every one is.
  BlockKind Kind() const {
    if (any == 0) return BlockKind::kClear;
    if (all != 255) return BlockKind::kMixed;
    return spill != 0 ? BlockKind::kOpaqueDespill : BlockKind::kOpaque;
  }
};

// The kinds of the blocks of `pixels` pixels. The whole blocks have a fixed
// size, so that each one's summary is a few vector instructions; the last
// block may be short.
template <typename Level>
QUORLIN_VECTOR_CLONES void ClassifyBlocksOf(const Level* __restrict opacity, const std::int16_t* __restrict spill,
                                            std::size_t pixels, BlockKind* __restrict kinds) {
  constexpr std::size_t kBlock = ScreenRowKeyer::kBlock;
  const std::size_t whole = pixels / kBlock;
  for (std::size_t b = 0; b < whole; ++b) {
    BlockSummary<Level> block;
    for (std::size_t x = b * kBlock; x < (b + 1) * kBlock; ++x) block.Add(opacity[x], spill[x]);
    kinds[b] = block.Kind();
  }
  if (whole * kBlock < pixels) {
    BlockSummary<Level> block;
    for (std::size_t x = whole * kBlock; x < pixels; ++x) block.Add(opacity[x], spill[x]);
    kinds[whole] = block.Kind();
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

}  // namespace

namespace {

// Work is done only in the blocks that hold a pixel it can change: most of
// a picture is clear screen or solid subject.
constexpr std::size_t kFaintBlock = 32;

// Marks which of `pixels` opacities (at most kFaintChunk) lie above 0
// and below `below`, and returns which of its blocks of kFaintBlock hold
// one, a bit each. The marks are made in one pass that vectorises, and
// each block is then looked at a word at a time.
constexpr std::size_t kFaintChunk = 256;
QUORLIN_VECTOR_CLONES
void MarkFaint(const std::uint8_t* __restrict opacity, std::uint8_t below, std::size_t pixels,
               std::uint8_t* __restrict marks) {
  // v - 1 wraps 0 round to 255: one unsigned compare covers 0 < v < below.
  const std::uint8_t limit = static_cast<std::uint8_t>(below - 1);
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t v = static_cast<std::uint8_t>(opacity[x] - 1u);
    marks[x] = v < limit ? std::uint8_t{1} : std::uint8_t{0};
  }
}
std::uint32_t FaintBlocks(const std::uint8_t* opacity, std::uint8_t below, std::size_t pixels) {
  alignas(32) std::uint8_t marks[kFaintChunk] = {};
  MarkFaint(opacity, below, pixels, marks);
  std::uint32_t blocks = 0;
  for (std::size_t b = 0; b * kFaintBlock < pixels; ++b) {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kFaintBlock / 8; ++w) {
      std::uint64_t word;
      std::memcpy(&word, marks + b * kFaintBlock + 8 * w, 8);
      any |= word;
    }
    if (any != 0) blocks |= std::uint32_t{1} << b;
  }
  return blocks;
}

// The neighbours above 0 of each of `pixels` pixels of `row`, which have
// a pixel either side of them, and the clearing, written for the
// vectoriser.
QUORLIN_VECTOR_CLONES
void ClearInnerSpecks(const std::uint8_t* __restrict above, const std::uint8_t* __restrict row,
                      const std::uint8_t* __restrict below, std::uint8_t faint, std::uint8_t* __restrict out,
                      std::size_t pixels) {
  for (std::ptrdiff_t x = 0; x < static_cast<std::ptrdiff_t>(pixels); ++x) {
    const int around = (above[x - 1] != 0) + (above[x] != 0) + (above[x + 1] != 0) + (row[x - 1] != 0) +
                       (row[x + 1] != 0) + (below[x - 1] != 0) + (below[x] != 0) + (below[x + 1] != 0);
    out[x] = row[x] < faint && around < kSpeckNeighbours ? std::uint8_t{0} : row[x];
  }
}

QUORLIN_VECTOR_CLONES
void MarkBesideSolid(const std::uint8_t* __restrict above, const std::uint8_t* __restrict row,
                     const std::uint8_t* __restrict below, std::uint8_t* __restrict beside_solid, std::size_t pixels) {
  for (std::size_t x = 1; x + 1 < pixels; ++x) {
    const int any_solid = (above[x - 1] == 255) | (above[x] == 255) | (above[x + 1] == 255) | (row[x - 1] == 255) |
                          (row[x + 1] == 255) | (below[x - 1] == 255) | (below[x] == 255) | (below[x + 1] == 255);
    beside_solid[x] = static_cast<std::uint8_t>(any_solid);
  }
}

// The neighbours of pixel x above 0, and whether one is solid.
std::pair<int, bool> Around(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                            std::size_t x, std::size_t pixels) {
  int around = 0;
  bool solid = false;
  for (std::size_t i = x > 0 ? x - 1 : 0; i <= x + 1 && i < pixels; ++i) {
    if (i != x) around += row[i] != 0, solid |= row[i] == 255;
    if (above != nullptr) around += above[i] != 0, solid |= above[i] == 255;
    if (below != nullptr) around += below[i] != 0, solid |= below[i] == 255;
  }
  return {around, solid};
}

}  // namespace

void ClearSpecks(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, std::uint8_t faint,
                 std::uint8_t* out, std::uint8_t* beside_solid, std::size_t pixels) {
  const auto one = [&](std::size_t x) {
    const auto [around, solid] = Around(above, row, below, x, pixels);
    out[x] = row[x] < faint && around < kSpeckNeighbours ? std::uint8_t{0} : row[x];
    if (beside_solid != nullptr) beside_solid[x] = solid ? 1 : 0;
  };
  if (above != nullptr && below != nullptr && pixels >= 3) {
    std::memcpy(out, row, pixels);
    // The pixels 1 to pixels - 2, a chunk at a time.
    for (std::size_t chunk = 1; chunk + 1 < pixels; chunk += kFaintChunk) {
      const std::size_t count = std::min(kFaintChunk, pixels - 1 - chunk);
      const std::uint32_t blocks = FaintBlocks(row + chunk, faint, count);
      for (std::size_t b = 0; b * kFaintBlock < count; ++b) {
        if (!(blocks >> b & 1)) continue;
        const std::size_t begin = chunk + b * kFaintBlock, end = std::min(begin + kFaintBlock, chunk + count);
        ClearInnerSpecks(above + begin, row + begin, below + begin, faint, out + begin, end - begin);
      }
    }
    if (beside_solid != nullptr) MarkBesideSolid(above, row, below, beside_solid, pixels);
    one(0);
    one(pixels - 1);
    return;
  }
  // The picture's first or last row, or a picture narrower than three.
  for (std::size_t x = 0; x < pixels; ++x) one(x);
}

namespace {

QUORLIN_VECTOR_CLONES
void LeastAlongInside(const std::uint8_t* __restrict row, std::uint8_t* __restrict least, std::size_t begin,
                      std::size_t end) {
  for (std::size_t x = begin; x < end; ++x) {
    std::uint8_t m = row[x];
    for (std::size_t i = 1; i <= kLeastReach; ++i) m = std::min({m, row[x - i], row[x + i]});
    least[x] = m;
  }
}

}  // namespace

void LeastAlong(const std::uint8_t* row, std::uint8_t* least, std::size_t pixels) {
  const auto one = [&](std::size_t x) {
    std::uint8_t m = 255;
    for (std::size_t i = x >= kLeastReach ? x - kLeastReach : 0; i <= x + kLeastReach && i < pixels; ++i)
      m = std::min(m, row[i]);
    least[x] = m;
  };
  if (pixels <= 2 * kLeastReach) {
    for (std::size_t x = 0; x < pixels; ++x) one(x);
    return;
  }
  for (std::size_t x = 0; x < kLeastReach; ++x) one(x);
  LeastAlongInside(row, least, kLeastReach, pixels - kLeastReach);
  for (std::size_t x = pixels - kLeastReach; x < pixels; ++x) one(x);
}

QUORLIN_VECTOR_CLONES
void LeastOf(const std::uint8_t* __restrict row, std::uint8_t* __restrict least, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) least[x] = std::min(least[x], row[x]);
}

bool DarkenedScreen(const std::uint8_t* pixel, const std::int32_t* screen) {
  std::int64_t ob = 0, oo = 0, bb = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t b = std::clamp<std::int32_t>(screen[c], 0, 16 * 255);
    const std::int64_t o = 16 * std::int64_t{pixel[c]} - b;
    ob -= o * b, oo += o * o, bb += b * b;
  }
  return ob > 0 && 100 * ob * ob >= ShadowMatte::kShadowCos2 * oo * bb;
}

namespace {

QUORLIN_VECTOR_CLONES
void ClearFaintPixels(const std::uint8_t* __restrict bgr, const std::int32_t* __restrict brightness,
                      std::uint8_t* __restrict opacity, std::size_t pixels) {
  constexpr std::int32_t kReach = 16 * ScreenControlRow::kScreenBrightness;
  for (std::size_t x = 0; x < pixels; ++x) {
    // The brightness 29 B + 150 G + 77 R (of 256) in 1/16 level.
    const std::int32_t off = ((29 * bgr[3 * x] + 150 * bgr[3 * x + 1] + 77 * bgr[3 * x + 2]) >> 4) - brightness[x];
    const bool at_screen = opacity[x] < ScreenControlRow::kFaintOpacity && off <= kReach && off >= -kReach;
    opacity[x] = at_screen ? std::uint8_t{0} : opacity[x];
  }
}

}  // namespace

namespace {

// A faint opacity (below ScreenControlRow::kFaintOpacity) where the
// pixel's brightness lies within kScreenBrightness levels of the clean
// screen's `brightness` (ScreenControlRow) is set to 0, in place; only the
// blocks that hold a faint opacity are looked at.
void ClearFaintAtScreenBrightness(const std::uint8_t* bgr, const std::int32_t* brightness, std::uint8_t* opacity,
                                  std::size_t pixels) {
  for (std::size_t chunk = 0; chunk < pixels; chunk += kFaintChunk) {
    const std::size_t count = std::min(kFaintChunk, pixels - chunk);
    const std::uint32_t blocks = FaintBlocks(opacity + chunk, ScreenControlRow::kFaintOpacity, count);
    for (std::size_t b = 0; b * kFaintBlock < count; ++b) {
      if (!(blocks >> b & 1)) continue;
      const std::size_t begin = chunk + b * kFaintBlock, length = std::min(kFaintBlock, chunk + count - begin);
      ClearFaintPixels(bgr + 3 * begin, brightness + begin, opacity + begin, length);
    }
  }
}

}  // namespace


ScreenRowKeyer::ScreenRowKeyer(int dominant, std::int32_t partial_spill, OpacityRamp ramp, ShadowMatte shadow)
    : dominant_(std::clamp(dominant, 0, 2)),
      partial_spill_(std::clamp(partial_spill, 0, 256)),
      ramp_{std::clamp(ramp.knee, 0, 4096), std::clamp(ramp.steepness, 256, OpacityRamp::kMaxSteepness),
            std::clamp(ramp.despill_below, 0, 4096), std::clamp(ramp.offset, 0, 4096)},
      shadow_matte_{shadow.keep, std::clamp(shadow.strength, 0, 100)} {}

bool ScreenRowKeyer::MarkShadow(const ScreenRow& row, const std::uint8_t* bgr, std::size_t first_pixel,
                                std::size_t begin, std::size_t end) {
  bool any = false;
  if (!shadow_matte_.keep) return false;
  for (std::size_t x = begin; x < end; ++x) {
    shadow_[x] = 0;
    const std::int64_t a = key_[x];
    if (a <= 0 || a >= 255 || (row.beside_solid != nullptr && row.beside_solid[first_pixel + x])) continue;
    // o = I - B in 1/16 level; the screen's estimate bounded as the
    // unmixing reads it.
    const std::uint8_t* in = bgr + 3 * (first_pixel + x);
    const std::int32_t* screen = row.screen + 3 * (first_pixel + x);
    if (!DarkenedScreen(in, screen)) continue;
    std::int64_t ob = 0, bb = 0;
    for (int c = 0; c < 3; ++c) {
      const std::int64_t b = std::clamp<std::int32_t>(screen[c], 0, 16 * 255);
      ob -= (16 * std::int64_t{in[c]} - b) * b, bb += b * b;
    }
    // The darkening 255 (-o.B) / B.B against the opacity read, multiplied
    // out by B.B.
    const std::int64_t off = 255 * ob - a * bb;
    if (off > ShadowMatte::kShadowSlack * bb || off < -ShadowMatte::kShadowSlack * bb) continue;
    shadow_[x] = 1;
    any = true;

  }
  return any;
}

void ScreenRowKeyer::ClassifyBlocks(const std::uint8_t* opacity, const std::int16_t* spill, std::size_t pixels,
                                    BlockKind* kinds) {
  ClassifyBlocksOf(opacity, spill, pixels, kinds);
}

void ScreenRowKeyer::ClassifyBlocks(const std::int16_t* opacity, const std::int16_t* spill, std::size_t pixels,
                                    BlockKind* kinds) {
  ClassifyBlocksOf(opacity, spill, pixels, kinds);
}

const std::int16_t* ScreenRowKeyer::Opacity(const ScreenRow& row, std::size_t first_pixel, std::size_t pixels) {
  const std::uint8_t* key = row.key + first_pixel;
  const std::int16_t* near_screen = row.near_screen + first_pixel;
  if (row.alpha == nullptr) {
    // The key's bytes and weights as they are: only the mixed runs need
    // them widened (MixedRun).
    ClassifyBlocks(key, near_screen, pixels, kinds_.data());
    return nullptr;
  }
  GivenOpacityPixels(key, near_screen, partial_spill_, key_.data(), spill_.data(), pixels);
  TimesFileAlpha(row.alpha + first_pixel, key_.data(), opacity_.data(), pixels);
  ClassifyBlocks(opacity_.data(), spill_.data(), pixels, kinds_.data());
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
  WithDominant(dominant_, [&](auto d) { Unmix<d>(pixel, a, row.screen + 3 * x, partial_spill_, w); });
  // The cut-out's own division, so the colour is the one it would show.
  const std::uint32_t reciprocal = kReciprocals[static_cast<std::size_t>(a)];
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t f = (static_cast<std::uint32_t>(w[c]) * reciprocal + 32768) >> 16;
    pixel[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(f, 255));
  }
}

void ScreenRowKeyer::KeyOpacity(const ScreenControlRow& control, const std::uint8_t* bgr, std::uint8_t* key,
                                std::int16_t* near_screen, std::size_t pixels) {
  WithDominant(dominant_, [&](auto d) {
    KeyAheadPixels<d>(bgr, control.gain, control.near_screen, control.gate, ramp_, partial_spill_, key, near_screen,
                      pixels);
  });
  ClearFaintAtScreenBrightness(bgr, control.brightness, key, pixels);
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
                               std::uint8_t* mask, std::size_t pixels, std::uint8_t* shadow) {
  for (std::size_t chunk = 0; chunk < pixels; chunk += kChunk) {
    const std::size_t count = std::min(kChunk, pixels - chunk);
    const std::int16_t* file_opacity = Opacity(row, chunk, count);
    if (mask != nullptr) WriteMask(row, file_opacity, chunk, count, mask);
    if (shadow != nullptr) std::memset(shadow + chunk, 0, count);
    // Runs of blocks of one kind, each handled at once. An opaque run
    // despilled comes to its dominant channel alone: at full opacity the
    // scene and the clean screen drop out of the composite.
    const auto flush = [&](std::size_t begin, std::size_t end, BlockKind kind) {
      const std::size_t first = chunk + begin, length = end - begin;
      if (kind == BlockKind::kClear) {
        std::memcpy(bgr + 3 * first, scene + 3 * first, 3 * length);
      } else if (kind == BlockKind::kOpaqueDespill) {
        WithDominant(dominant_,
                     [&](auto d) { DespillOpaquePixels<d>(bgr + 3 * first, row.near_screen + first, length); });
      } else if (kind == BlockKind::kMixed) {
        std::int16_t* run_opacity = row.alpha == nullptr ? key_.data() : opacity_.data();
        MixedRun(row, chunk, begin, end);
        const bool shadows = MarkShadow(row, bgr, chunk, begin, end);
        const std::int16_t* opacity = run_opacity + begin;
        const std::int16_t* key = key_.data() + begin;
        const std::int16_t* spill = spill_.data() + begin;
        const std::int32_t* screen = row.screen + 3 * first;
        WithDominant(dominant_, [&](auto d) {
          if (row.alpha == nullptr) {
            CompositePixels<d>(bgr + 3 * first, scene + 3 * first, opacity, screen, spill, length);
          } else {
            CompositePixelsWithAlpha<d>(bgr + 3 * first, scene + 3 * first, key, row.alpha + first, screen, spill,
                                        length);
          }
        });
        if (shadows) {
          for (std::size_t x = begin; x < end; ++x) {
            if (!shadow_[x]) continue;
            if (mask != nullptr) mask[chunk + x] = 0;
            if (!shadow_matte_.keep) continue;
            // Black at the shadow's opacity over the scene.
            const std::int32_t a = KeptShadow(run_opacity[x]);
            for (int c = 0; c < 3; ++c)
              bgr[3 * (chunk + x) + c] = static_cast<std::uint8_t>(Divide255((255 - a) * scene[3 * (chunk + x) + c]));
            if (shadow != nullptr) shadow[chunk + x] = static_cast<std::uint8_t>(a);
          }
        }
      }
    };
    ForEachRun(kinds_.data(), count, flush);
  }
}

void ScreenRowKeyer::CutOut(const ScreenRow& row, const std::uint8_t* bgr, std::uint8_t* bgra, std::uint8_t* mask,
                            std::size_t pixels, std::uint8_t* shadow) {
  for (std::size_t chunk = 0; chunk < pixels; chunk += kChunk) {
    const std::size_t count = std::min(kChunk, pixels - chunk);
    const std::int16_t* file_opacity = Opacity(row, chunk, count);
    if (mask != nullptr) WriteMask(row, file_opacity, chunk, count, mask);
    if (shadow != nullptr) std::memset(shadow + chunk, 0, count);
    // Clear runs are transparent black, opaque runs the subject's own
    // colours; the others unmix, which for opaque pixels only despills.
    const auto flush = [&](std::size_t begin, std::size_t end, BlockKind kind) {
      const std::uint8_t* in = bgr + 3 * (chunk + begin);
      std::uint8_t* out = bgra + 4 * (chunk + begin);
      const std::size_t length = end - begin;
      if (kind == BlockKind::kClear) {
        std::memset(out, 0, 4 * length);
      } else if (kind == BlockKind::kOpaque) {
        CopyOpaquePixels(in, out, length);
      } else {
        const std::int16_t* opacity = MixedRun(row, chunk, begin, end);
        const bool shadows = kind == BlockKind::kMixed && MarkShadow(row, bgr, chunk, begin, end);
        const std::int32_t* screen = row.screen + 3 * (chunk + begin);
        WithDominant(dominant_, [&](auto d) {
          CutOutPixels<d>(in, key_.data() + begin, opacity + begin, screen, spill_.data() + begin, out, length);
        });
        if (shadows) {
          for (std::size_t x = begin; x < end; ++x) {
            if (!shadow_[x]) continue;
            if (mask != nullptr) mask[chunk + x] = 0;
            if (!shadow_matte_.keep) continue;
            // Black at the shadow's opacity.
            const std::int32_t a = KeptShadow(opacity[x]);
            std::uint8_t* pixel = bgra + 4 * (chunk + x);
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = static_cast<std::uint8_t>(a);
            if (shadow != nullptr) shadow[chunk + x] = static_cast<std::uint8_t>(a);
          }
        }
      }
    };
    ForEachRun(kinds_.data(), count, flush);
  }
}

}  // namespace quorlin
