// The allocator settings that keep freed pictures for reuse: with them, a
// picture's block comes from the heap instead of a mapping of its own that
// is faulted in anew each time (glibc only; elsewhere they do nothing).

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/image/picture_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>

namespace quorlin {
namespace {

// How many bytes glibc gives a block of `size` as a mapping of its own.
std::size_t MappedFor(std::size_t size) {
  const std::size_t before = mallinfo2().hblkhd;
  // Written to, so the compiler cannot drop the allocation.
  void* volatile block = std::malloc(size);
  if (block != nullptr) static_cast<volatile char*>(block)[0] = 1;
  const std::size_t after = mallinfo2().hblkhd;
  std::free(block);
  return after > before ? after - before : 0;
}

// One test, since the settings hold for the rest of the process.
TEST(PictureMemory, PicturesComeFromTheHeapOnceTheSettingsAreMade) {
  KeepPictureMemoryForAWindow();
  EXPECT_EQ(MappedFor(36u << 20), 0u);          // a 12-megapixel picture
  EXPECT_GE(MappedFor(100u << 20), 100u << 20);  // beyond the window's bound
  KeepPictureMemoryForBatches();
  EXPECT_EQ(MappedFor(100u << 20), 0u);
}

}  // namespace
}  // namespace quorlin
#endif
