#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/engine/byte_array.h"

namespace quorlin {

// The picture file a drop panel was given, kept as the file's bytes: the
// panel itself decodes only the corner it shows, so a full-size export
// decodes these bytes whole, and only then. A copy shares the bytes, which
// never change once kept: an export takes a copy before it starts, and a
// drop meanwhile replaces the panel's bytes without touching the copy's.
class SourcePicture {
 public:
  // Starts with (a copy of) the panel's start picture.
  explicit SourcePicture(std::span<const std::uint8_t> start_picture);

  // Keeps the bytes of the dropped file named `name` (the name's bytes as
  // the system gave them), in place of what was kept before.
  void Keep(ByteArray bytes, std::string name);

  // Back to the start picture, which the panel shows again after a drop
  // that gives no picture.
  void Reset();

  std::span<const std::uint8_t> bytes() const { return {current_->data(), current_->size()}; }
  // The dropped file's name; empty for the start picture.
  const std::string& name() const { return name_; }
  bool is_start_picture() const { return current_ == start_; }

 private:
  std::shared_ptr<const ByteArray> start_;
  std::shared_ptr<const ByteArray> current_;
  std::string name_;
};

}  // namespace quorlin
