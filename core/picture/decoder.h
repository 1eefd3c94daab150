#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/failure/failure.h"
#include "core/picture/picture.h"

namespace quorlin {

// Decodes the bytes of a picture file. The format is chosen by the first
// bytes, never by a name: BMP, JPEG, PNG, ICO, CUR, GIF or PCX. Anything
// else or shorter than 8 bytes fails as kUnsupported, anything malformed as
// kMalformed, a picture beyond the picture limits as kTooLarge, and one too
// large for the memory left as kOutOfMemory; nothing here raises an error.
// A picture whose data ends early is given with `truncated` set.
Outcome<Picture> DecodePicture(std::span<const std::uint8_t> bytes);

// The same, for a caller that shows only the picture's top-left `shown`
// area (see VisibleArea): decoding stops once that part is complete, so a
// large photo costs little time and memory. The pixels kept are those of a
// whole decode. Data damaged only beyond that part may then give the part
// instead of no picture, as the damage is never read.
Outcome<Picture> DecodePicture(std::span<const std::uint8_t> bytes, VisibleArea shown);

}  // namespace quorlin
