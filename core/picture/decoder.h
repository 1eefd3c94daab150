#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/picture/picture.h"

namespace quorlin {

// Decodes the bytes of a picture file. The format is chosen by the first
// bytes, never by a name: BMP, JPEG, PNG, ICO, CUR, GIF or PCX. Anything
// else, anything shorter than 8 bytes and anything malformed gives no
// picture; nothing here raises an error.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes);

}  // namespace quorlin
