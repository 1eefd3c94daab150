#pragma once

#include <cstdint>
#include <vector>

#include "core/failure/failure.h"
#include "core/image/image.h"
#include "core/image/picture_part.h"

namespace quorlin {

// The product's own extent in a keyed picture, found from its opacity so
// that what the keyer let through by mistake does not count: faint haze
// over the screen, a few pixels of noise, dust on the screen.
//
// A pixel belongs to the product's shape when its opacity is at least
// kShapeOpacity (a quarter): haze and the outer part of a soft edge stay
// below it. The shape's pixels form parts (8-connected); a part smaller than
// 1/kSpeckRatio of the largest is a speck and is left out. The product is
// what remains; there is none when the largest part covers less than
// 1/kLeastShare of the picture (a picture that is all screen, with perhaps
// a speck of dust on it).

inline constexpr std::uint8_t kShapeOpacity = 64;
inline constexpr std::int64_t kSpeckRatio = 100;
inline constexpr std::int64_t kLeastShare = 2000;
// How far (Chebyshev distance, in the photo's pixels) beyond the product's
// shape its soft edge is kept: the rest of the picture's opacity is residue
// and is cleared. Within that reach an opacity below kFaintest (6 %) is
// cleared too: a soft edge passes it within its last pixel, while the
// keyer's noise beside an outline stays there, and an enlarged picture
// would spread it into a grey film.
inline constexpr std::int32_t kEdgeReach = 4;
inline constexpr std::uint8_t kFaintest = 16;

// One row's stretch of shape pixels, [left, right).
struct PixelRun {
  std::int32_t y = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
};

struct SubjectShape {
  // The smallest rectangle holding every kept part.
  PicturePart bounds;
  // Whether those bounds meet the picture's edge: the photo may have cut the
  // product off there, and it cannot be centred on what is not in the photo.
  bool touches_left = false;
  bool touches_top = false;
  bool touches_right = false;
  bool touches_bottom = false;
  // The kept parts' pixels, row by row (top first, left to right).
  std::vector<PixelRun> runs;

  bool touches_frame() const { return touches_left || touches_top || touches_right || touches_bottom; }
};

// The shape of the product whose opacity is byte `channel` of each pixel of
// `image` (3 for a cut-out's alpha, 0 for an opacity plane). Fails as
// kNoSubject, or kOutOfMemory.
Outcome<SubjectShape> FindSubjectShape(const Image& image, int channel);

// The part of the picture the product's soft edge can reach: its bounds
// grown by kEdgeReach, within the picture.
PicturePart EdgeReachOf(const SubjectShape& shape, std::int32_t width, std::int32_t height);

// Clears the opacity (byte `channel`) of every pixel inside `region` that
// lies farther than kEdgeReach from the product's shape, or is fainter than
// kFaintest: the residue the keyer left over the screen, which would
// otherwise show as faint marks on a new background. Other pixels near the
// shape keep their opacity, so soft edges stay soft. `region` must lie
// inside the picture.
void ClearResidue(Image& image, int channel, const SubjectShape& shape, const PicturePart& region);

// Clears the shadow plane `shadow` (one channel, the picture's size) where
// it does not lead to the product: a shadow the product casts reaches it,
// through shadow pixels of at least kFaintest (8-connected) from one beside
// the product's shape. What the keyer read as shadow elsewhere, a darker
// patch of the screen or a speck, would show as grey marks on the white.
// `extent` holds every pixel of the plane above 0. Fails (false) only for
// want of memory, leaving the plane as it was.
bool ClearLooseShadow(Image& shadow, const SubjectShape& shape, const PicturePart& extent);

}  // namespace quorlin
