/*
 * start_ and current_ share one immutable buffer until Keep points current_ at new bytes. Copies
 * that already hold the old pointer keep it, and is_start_picture compares pointers, not contents.
 */
#include "core/form/source_picture.h"

namespace quorlin {

SourcePicture::SourcePicture(std::span<const std::uint8_t> start_picture)
    : start_(std::make_shared<const ByteArray>(start_picture.data(), start_picture.size())), current_(start_) {}

void SourcePicture::Keep(ByteArray bytes, std::string name) {
  current_ = std::make_shared<const ByteArray>(std::move(bytes));
  name_ = std::move(name);
}

void SourcePicture::Reset() {
  current_ = start_;
  name_.clear();
}

}  // namespace quorlin
