#include "core/picture/pixel_bytes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <new>

namespace quorlin {
namespace {

// Smaller blocks are the heap's everyday business.
constexpr std::size_t kLeastKept = std::size_t{1} << 20;
constexpr std::size_t kMostKept = 8;
// A large block starts with its size as made, which may exceed what it
// serves now; the bytes come after, as aligned as the heap's own.
constexpr std::size_t kHeader = 64;

struct Block {
  void* start = nullptr;  // the header
  std::size_t bytes = 0;  // what follows the header
  std::uint64_t released = 0;
};

// Over all threads, for the tests of reuse (pixel_blocks::Kept, Made).
std::atomic<std::size_t> kept_everywhere{0};
std::atomic<std::uint64_t> made_while_keeping{0};

struct Blocks {
  int scopes = 0;
  std::uint64_t releases = 0;
  std::array<Block, kMostKept> kept;

  void LetAllGo() noexcept {
    for (Block& block : kept) {
      if (block.start != nullptr) kept_everywhere.fetch_sub(1, std::memory_order_relaxed);
      ::operator delete(block.start);
      block = {};
    }
  }
};

// Plain data with no destructor of its own, so that a thread's end runs
// nothing for it (MinGW's thread-local destructors may run after the
// thread's storage is gone); the last scope on a thread lets its blocks go.
thread_local Blocks blocks;

std::size_t& SizeOf(void* header) { return *static_cast<std::size_t*>(header); }

void* Serve(void* header) { return static_cast<std::uint8_t*>(header) + kHeader; }

}  // namespace

namespace pixel_blocks {

void* Allocate(std::size_t bytes) {
  if (bytes < kLeastKept) return ::operator new(bytes);
  if (blocks.scopes > 0) {
    // The smallest kept block that serves, if it is not much too large.
    Block* best = nullptr;
    for (Block& block : blocks.kept)
      if (block.start != nullptr && block.bytes >= bytes && block.bytes - bytes <= bytes / 4 &&
          (best == nullptr || block.bytes < best->bytes))
        best = &block;
    if (best != nullptr) {
      void* header = best->start;
      *best = {};
      kept_everywhere.fetch_sub(1, std::memory_order_relaxed);
      return Serve(header);
    }
    blocks.LetAllGo();
    made_while_keeping.fetch_add(1, std::memory_order_relaxed);
  }
  if (bytes > SIZE_MAX - kHeader) throw std::bad_alloc();
  void* header = ::operator new(kHeader + bytes);
  SizeOf(header) = bytes;
  return Serve(header);
}

void Release(void* start, std::size_t bytes) noexcept {
  if (start == nullptr) return;
  if (bytes < kLeastKept) {
    ::operator delete(start);
    return;
  }
  void* header = static_cast<std::uint8_t*>(start) - kHeader;
  if (blocks.scopes == 0) {
    ::operator delete(header);
    return;
  }
  // A free place, or else the place of the block kept longest.
  Block* place = &blocks.kept[0];
  for (Block& block : blocks.kept) {
    if (block.start == nullptr) {
      place = &block;
      break;
    }
    if (block.released < place->released) place = &block;
  }
  if (place->start != nullptr) kept_everywhere.fetch_sub(1, std::memory_order_relaxed);
  ::operator delete(place->start);
  *place = {header, SizeOf(header), ++blocks.releases};
  kept_everywhere.fetch_add(1, std::memory_order_relaxed);
}

std::size_t Kept() { return kept_everywhere.load(std::memory_order_relaxed); }

std::uint64_t Made() { return made_while_keeping.load(std::memory_order_relaxed); }

}  // namespace pixel_blocks

KeepPixelBlocksOnThisThread::KeepPixelBlocksOnThisThread() { ++blocks.scopes; }

KeepPixelBlocksOnThisThread::~KeepPixelBlocksOnThisThread() {
  if (--blocks.scopes == 0) blocks.LetAllGo();
}

}  // namespace quorlin
