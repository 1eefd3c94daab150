#pragma once

#include <optional>

#include "core/image/image.h"
#include "core/picture/picture.h"

namespace quorlin {

// A subject picture ready for keying: blue-green-red rows, and an opacity
// plane only when the file has transparency that matters (some pixel below
// alpha 255), so opaque pictures take the fast path.
struct Subject {
  Image bgr;
  std::optional<Image> alpha;
  // As the file kept it; the screen keyer's soft edges take it into account.
  ColourResolution colour_resolution;
};

// Takes a decoded picture over. JPEG and BMP pictures keep their pixels
// (nothing is copied); PNG and icon pictures split into colour and alpha;
// indexed pictures look their palette up; 1-bit pictures show their 0 bits
// white and their 1 bits black. None when the picture is inconsistent or
// the memory cannot be had.
std::optional<Subject> SubjectFromPicture(Picture&& picture);

// Whether the subject's planes agree: colour rows for its whole size, and
// an opacity plane, where there is one, of the same size. Subjects made by
// SubjectFromPicture always do.
bool SubjectHolds(const Subject& subject);

}  // namespace quorlin
