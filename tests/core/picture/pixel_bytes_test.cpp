// Pixel blocks kept for reuse on a batch's worker threads.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/picture/pixel_bytes.h"

namespace quorlin {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// Makes a block of `bytes`, fills every byte, and tells where it was.
const void* FillAndRelease(std::size_t bytes) {
  PixelBytes pixels(bytes);
  std::memset(pixels.data(), 0x5A, pixels.size());
  return pixels.data();
}

TEST(KeepPixelBlocks, ABlockServesTheNextRequestOfAboutItsSize) {
  // Whether a block that does not serve is let go cannot be seen from its
  // address: the heap may well hand the same one out again.
  for (const std::size_t next : {4 * kMegabyte, 4 * kMegabyte - 4096, 3 * kMegabyte + kMegabyte / 2}) {
    const KeepPixelBlocksOnThisThread keep;
    const void* first = FillAndRelease(4 * kMegabyte);
    EXPECT_EQ(FillAndRelease(next), first) << next;
  }
}

// A block served for less than it holds goes back with its whole size, on
// whichever thread lets it go; the memset over all of a later request would
// run past the end otherwise (the sanitizers' and valgrind's runs see it).
TEST(KeepPixelBlocks, ABlockKeepsItsWholeSizeAcrossThreads) {
  PixelBytes moved;
  const void* block = nullptr;
  std::thread maker([&] {
    const KeepPixelBlocksOnThisThread keep;
    FillAndRelease(5 * kMegabyte);
    moved.resize(5 * kMegabyte - 65536);  // the kept block, served for less
    block = moved.data();
  });
  maker.join();
  const KeepPixelBlocksOnThisThread keep;
  PixelBytes().swap(moved);  // kept here now, with its size as made
  EXPECT_EQ(FillAndRelease(5 * kMegabyte), block);
}

}  // namespace
}  // namespace quorlin
