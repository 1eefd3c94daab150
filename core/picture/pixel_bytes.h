#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlin {

// Blocks of pixel bytes, from the heap like any other memory, except on a
// thread that keeps them for reuse (see KeepPixelBlocksOnThisThread).
namespace pixel_blocks {
void* Allocate(std::size_t bytes);
void Release(void* block, std::size_t bytes) noexcept;
// For the tests of reuse: how many blocks all threads keep now, and how
// many blocks threads that keep them have taken from the heap so far.
std::size_t Kept();
std::uint64_t Made();
}  // namespace pixel_blocks

// While one of these lives, the pixel blocks of a megabyte or more that
// this thread lets go (whichever thread made them) stay with it for its next pictures of about the same
// size, up to eight blocks; they go back to the heap when it ends.
//
// For the workers of a batch, which make the same few blocks (a decoded
// subject, its composite, the file's bytes) for every job. glibc gives each
// further thread a heap of its own, in 64 MB parts that it unmaps as soon
// as they empty, so on a second worker every job's blocks were new pages
// that the kernel had to fault in and zero again: with two workers writing
// PNG, five thousand faults a picture. A request no kept block serves lets
// them all go first, so kept blocks never add to a thread's peak of memory.
class KeepPixelBlocksOnThisThread {
 public:
  KeepPixelBlocksOnThisThread();
  ~KeepPixelBlocksOnThisThread();
  KeepPixelBlocksOnThisThread(const KeepPixelBlocksOnThisThread&) = delete;
  KeepPixelBlocksOnThisThread& operator=(const KeepPixelBlocksOnThisThread&) = delete;
};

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

  T* allocate(std::size_t count) {
    if (count > std::allocator_traits<std::allocator<T>>::max_size(*this)) throw std::bad_array_new_length();
    return static_cast<T*>(pixel_blocks::Allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { pixel_blocks::Release(block, count * sizeof(T)); }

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
