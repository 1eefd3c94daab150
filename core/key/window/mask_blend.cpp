#include "core/key/window/mask_blend.h"

#include <algorithm>
#include <cstring>

#include "core/image/vector_clones.h"

namespace quorlin {
namespace {

QUORLIN_VECTOR_CLONES
void NearKey(const std::uint8_t* __restrict subject, const std::uint8_t* __restrict key, std::uint8_t limit,
             std::uint8_t* __restrict near, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint8_t s = subject[i];
    const std::uint8_t k = key[i];
    const std::uint8_t distance = static_cast<std::uint8_t>(s > k ? s - k : k - s);
    near[i] = distance <= limit ? 0xFF : 0x00;
  }
}

QUORLIN_VECTOR_CLONES
void AllThree(const std::uint8_t* __restrict near, std::uint8_t* __restrict all, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) all[i] = near[i] & near[i + 1] & near[i + 2];
}

// A byte is backdrop when its pixel's three bytes all are near the key:
// `all` at the pixel's first byte, and for its second and third byte the
// same flags one and two bytes further back (`all_back1`, `all_back2`: the
// buffer begins two bytes before `all`). They come as pointers of their
// own, as all[i - 1] would step an unsigned index below zero at i = 0.
QUORLIN_VECTOR_CLONES
void Select(std::uint8_t* __restrict subject, const std::uint8_t* __restrict scene,
            const std::uint8_t* __restrict all, const std::uint8_t* __restrict all_back1,
            const std::uint8_t* __restrict all_back2, const std::uint8_t* __restrict second,
            const std::uint8_t* __restrict third, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint8_t first_channel = static_cast<std::uint8_t>(~(second[i] | third[i]));
    const std::uint8_t backdrop = static_cast<std::uint8_t>((all[i] & first_channel) | (all_back1[i] & second[i]) |
                                                            (all_back2[i] & third[i]));
    subject[i] = static_cast<std::uint8_t>((scene[i] & backdrop) | (subject[i] & ~backdrop));
  }
}

}  // namespace

HardKeyBlend::HardKeyBlend(const KeyRule& rule) {
  // Within the tolerance means a distance below T: T <= 0 keys nothing,
  // T >= 256 keys everything (no distance reaches 256), and between them a
  // distance up to T - 1 is near.
  if (rule.tolerance <= 0) {
    range_ = Range::kNothing;
  } else if (rule.tolerance >= 256) {
    range_ = Range::kEverything;
  } else {
    range_ = Range::kCompare;
    limit_ = static_cast<std::uint8_t>(rule.tolerance - 1);
  }
  for (std::size_t i = 0; i < kChunk; i += 3) {
    key_[i] = static_cast<std::uint8_t>(rule.blue);
    key_[i + 1] = static_cast<std::uint8_t>(rule.green);
    key_[i + 2] = static_cast<std::uint8_t>(rule.red);
    second_[i + 1] = 0xFF;
    third_[i + 2] = 0xFF;
  }
}

void HardKeyBlend::MarkBackdrop(const std::uint8_t* subject, std::size_t bytes) {
  NearKey(subject, key_.data(), limit_, near_.data(), bytes);
  near_[bytes] = 0;
  near_[bytes + 1] = 0;
  AllThree(near_.data(), all_.data() + 2, bytes);
}

void HardKeyBlend::BlendRow(std::uint8_t* subject, const std::uint8_t* scene, std::size_t pixels) {
  std::size_t bytes = 3 * pixels;
  if (range_ == Range::kNothing) return;
  if (range_ == Range::kEverything) {
    std::memcpy(subject, scene, bytes);
    return;
  }
  while (bytes > 0) {
    const std::size_t chunk = std::min(bytes, kChunk);
    MarkBackdrop(subject, chunk);
    Select(subject, scene, all_.data() + 2, all_.data() + 1, all_.data(), second_.data(), third_.data(), chunk);
    subject += chunk;
    scene += chunk;
    bytes -= chunk;
  }
}

void HardKeyBlend::MaskRow(const std::uint8_t* subject, std::uint8_t* mask, std::size_t pixels) {
  if (range_ != Range::kCompare) {
    std::memset(mask, range_ == Range::kNothing ? 255 : 0, pixels);
    return;
  }
  std::size_t bytes = 3 * pixels;
  while (bytes > 0) {
    const std::size_t chunk = std::min(bytes, kChunk);
    MarkBackdrop(subject, chunk);
    const std::uint8_t* all = all_.data() + 2;
    for (std::size_t i = 0; i < chunk; i += 3) *mask++ = static_cast<std::uint8_t>(~all[i]);
    subject += chunk;
    bytes -= chunk;
  }
}

void BlendRowByOpacity(std::uint8_t* subject, const std::uint8_t* scene, const std::uint8_t* opacity,
                       std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, subject += 3, scene += 3) {
    const unsigned a = opacity[x];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned mixed = subject[c] * a + scene[c] * (255 - a);
      // (v + 128 + ((v + 128) >> 8)) >> 8 is v / 255 rounded to nearest for
      // every v up to 255 * 255.
      subject[c] = static_cast<std::uint8_t>((mixed + 128 + ((mixed + 128) >> 8)) >> 8);
    }
  }
}

}  // namespace quorlin
