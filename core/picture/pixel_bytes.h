#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlin {

// std::allocator, except that an element made without a value (resize,
// the size constructor) is left as the memory holds it instead of zeroed.
// A decoder that writes every pixel itself would otherwise zero tens of
// megabytes first and then overwrite them, which costs about a tenth of a
// whole batch. Elements made from a value (assign(n, 0), copies) are still
// made as usual, so a buffer meant to start zeroed is zeroed that way.
template <typename T>
class UnfilledAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };

  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

// The bytes of a decoded picture or of an image being composited. Whoever
// sizes one with resize() must write every byte before anyone reads it.
using PixelBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

// Pixels compare with bytes held in a plain vector (expected pixels in
// tests, a file's bytes) by their contents, as two plain vectors would.
inline bool operator==(const PixelBytes& pixels, const std::vector<std::uint8_t>& bytes) {
  return std::equal(pixels.begin(), pixels.end(), bytes.begin(), bytes.end());
}

}  // namespace quorlin
