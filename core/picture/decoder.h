#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/picture/picture.h"

namespace quorlin {

// Decodes the bytes of a picture file. The format is chosen by the first
// bytes, never by a name: BMP, JPEG, PNG, ICO, CUR, GIF or PCX. Anything
// else, anything shorter than 8 bytes, anything malformed and anything too
// large for the memory left gives no picture; nothing here raises an error.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes);

// The same, for a caller that shows only the picture's top-left `shown`
// area (see VisibleArea): decoding stops once that part is complete, so a
// large photo costs little time and memory. The pixels kept are those of a
// whole decode. Data damaged only beyond that part may then give the part
// instead of no picture, as the damage is never read.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, VisibleArea shown);

}  // namespace quorlin
