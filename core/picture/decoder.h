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

// A picture decoded for a caller that shrinks it at once, by one factor, to
// FitInside(its size, bound), and the size the file declares.
struct FittedPicture {
  Picture picture;
  PictureSize full;
};

// A JPEG is decoded at a half, a quarter or an eighth of its size by
// libjpeg's own scaling, the smallest of them that still covers the size it
// is shrunk to: a large photo shown in a window skips most of its inverse
// transform and colour conversion, and most of its memory. The pixels are
// libjpeg's scaled ones, close to a whole decode shrunk but not the same,
// so how finely the colour was kept is not said. A JPEG that needs its full
// size, and every other format, is decoded whole (the same as
// DecodePicture). Fails as DecodePicture does.
Outcome<FittedPicture> DecodePictureToFit(std::span<const std::uint8_t> bytes, PictureSize bound);

}  // namespace quorlin
