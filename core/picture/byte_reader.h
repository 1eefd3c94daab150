#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorlin {

// Bounds-checked little-endian reads over a byte span, shared by every
// decoder that parses a format by hand. A read that would pass the end sets
// a sticky failure flag and yields zero, so a decoder can read a whole header
// and test ok() once before trusting any of its fields.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - position_ : 0; }
  bool AtEnd() const { return remaining() == 0; }

  // Moves to an absolute offset; an offset past the end fails.
  void Seek(std::uint64_t offset) {
    if (offset > bytes_.size()) return Fail();
    position_ = static_cast<std::size_t>(offset);
  }
  void Skip(std::uint64_t count) {
    if (count > remaining()) return Fail();
    position_ += static_cast<std::size_t>(count);
  }

  std::uint8_t U8() {
    if (remaining() < 1) return Fail(), 0;
    return bytes_[position_++];
  }
  std::uint16_t U16() {
    if (remaining() < 2) return Fail(), 0;
    const std::uint16_t value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
  }
  std::uint32_t U32() {
    if (remaining() < 4) return Fail(), 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[position_ + i];
    position_ += 4;
    return value;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

  // The next `count` bytes as a view into the input; an empty view and a
  // failure when fewer remain.
  std::span<const std::uint8_t> Bytes(std::uint64_t count) {
    if (count > remaining()) return Fail(), std::span<const std::uint8_t>{};
    auto view = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return view;
  }

  // Everything from the current position to the end.
  std::span<const std::uint8_t> Rest() const {
    return ok_ ? bytes_.subspan(position_) : std::span<const std::uint8_t>{};
  }

 private:
  void Fail() { ok_ = false; }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace quorlin
