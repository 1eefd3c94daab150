#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/key/window/key_rule.h"

namespace quorlin {

// The window's black-and-white key fused with the blend, for a whole row of
// an opaque subject: each subject pixel whose three channels all differ from
// the key's by less than the tolerance is replaced by the scene's pixel, and
// every other pixel is kept. This is the composite's hot loop, so it is
// written for the compiler's vectoriser: it never looks at a pixel as a
// whole, only at bytes, in three passes over a chunk that stays in the
// first-level cache:
//   1. near[i] = 0xFF when byte i lies within the tolerance of its channel's
//      key component (the key repeats every three bytes), else 0;
//   2. all[i] = near[i] & near[i+1] & near[i+2], which at the first byte of
//      a pixel says whether the whole pixel is backdrop;
//   3. each byte takes all[] from its pixel's first byte, 0, 1 or 2 bytes
//      back, chosen by fixed channel masks, and selects scene or subject.
// Every pass is a plain loop over bytes with unaligned neighbours, which
// SSE2 (and AVX2 where the build allows) handles 16 or 32 bytes at a time.
class HardKeyBlend {
 public:
  explicit HardKeyBlend(const KeyRule& rule);

  // Blends `pixels` pixels: `subject` (blue, green, red) is overwritten with
  // the result; `scene` is read.
  void BlendRow(std::uint8_t* subject, const std::uint8_t* scene, std::size_t pixels);

  // The key mask of a row, one byte a pixel: 0 backdrop, 255 subject.
  void MaskRow(const std::uint8_t* subject, std::uint8_t* mask, std::size_t pixels);

  // Bytes per chunk: a multiple of 3 (whole pixels) and of 16 and 32.
  static constexpr std::size_t kChunk = 3 * 1024;

 private:
  // Fills near_ and all_ for the chunk of `bytes` bytes at `subject`.
  void MarkBackdrop(const std::uint8_t* subject, std::size_t bytes);

  enum class Range { kNothing, kEverything, kCompare };
  Range range_;
  // Largest channel distance that still counts as within the tolerance.
  std::uint8_t limit_ = 0;
  // The key component of every byte position of a chunk, and masks that
  // pick the bytes of the second and third channel.
  alignas(64) std::array<std::uint8_t, kChunk> key_{};
  alignas(64) std::array<std::uint8_t, kChunk> second_{};
  alignas(64) std::array<std::uint8_t, kChunk> third_{};
  // Two bytes of slack behind near_ for the look-ahead of pass 2, and two in
  // front of all_ for the look-back of pass 3.
  alignas(64) std::array<std::uint8_t, kChunk + 64> near_{};
  alignas(64) std::array<std::uint8_t, kChunk + 64> all_{};
};

// Blends a row through an opacity row (one byte a pixel, 0 scene, 255
// subject): out = (subject * a + scene * (255 - a)) / 255, rounded to the
// nearest integer. 0 and 255 give scene and subject exactly. `subject` is
// overwritten with the result.
void BlendRowByOpacity(std::uint8_t* subject, const std::uint8_t* scene, const std::uint8_t* opacity,
                       std::size_t pixels);

}  // namespace quorlin
