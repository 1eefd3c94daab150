#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/engine/runtime_error.h"

namespace quorlin {

// A counted byte sequence addressed by 1-based positions. Every access by
// position is checked: a position below 1 is run-time error 4, a position
// past the end run-time error 1. The raw view (data(), size()) is for code
// that hands whole arrays around (panels, files), never for the engine's
// positional walks.
class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(std::size_t size) : bytes_(size, 0) {}
  explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ByteArray(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

  std::int64_t length() const { return static_cast<std::int64_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }

  std::uint8_t At(std::int64_t position) const { return bytes_[Index(position)]; }
  void Set(std::int64_t position, std::uint8_t value) { bytes_[Index(position)] = value; }

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  friend bool operator==(const ByteArray&, const ByteArray&) = default;

 private:
  std::size_t Index(std::int64_t position) const {
    if (position < 1) [[unlikely]] ThrowBelowOne();
    if (position > length()) [[unlikely]] ThrowBeyondLength();
    return static_cast<std::size_t>(position - 1);
  }
  [[noreturn]] static void ThrowBelowOne();
  [[noreturn]] static void ThrowBeyondLength();

  std::vector<std::uint8_t> bytes_;
};

}  // namespace quorlin
