#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/engine/conversions.h"
#include "core/form/source_picture.h"
#include "core/image/subject.h"
#include "core/preview/preview_geometry.h"
#include "core/scene/scene.h"

namespace quorlin {

// The preview keys a copy of the subject shrunk to about the window's size:
// keying a 24-megapixel photo for every move of a control would be far too
// slow to tune by hand, and the window cannot show more pixels than it has.

// The size of a picture shrunk by one factor to fit inside `bound`, never
// enlarged, each side at least one pixel.
PixelSize ReducedSize(PixelSize picture, PixelSize bound);

// `subject` shrunk to `size` by the scene's area-mean scaling (each pixel the
// mean of the subject pixels it covers), its opacity plane the same way.
// None when memory fails.
std::optional<Subject> ReducedSubject(const Subject& subject, PixelSize size);

// What the preview keys: the reduced subject and the scene, decoded whole
// (the scene is laid out at the reduced size as it is keyed), and the
// pictures' full size, which the window's geometry works in. A JPEG subject
// is decoded at libjpeg's reduced scale where that still covers the reduced
// size (DecodePictureToFit), then shrunk the same way as a whole decode; its
// pixels differ from a whole decode's shrink by the reduction's rounding
// only, and the keyer and settings are the export's. The scene's decoded
// picture is shared with any copy kept over the same scene (another
// subject, another bound), so a new drop into an open preview, or a zoom,
// decodes the subject alone.
struct ReducedCopy {
  // The scene to key the copy over for `fit`, or null when memory fails.
  // Covering, fitting and stretching scale the scene to the canvas, so
  // laying it out at the reduced size gives the export's picture, reduced.
  // Tiles keep the scene's own size: over the full-size canvas they repeat
  // many times, so the copy takes the full-size tiling shrunk as the subject
  // was; the scene's own tiles on the small canvas would show a blown-up
  // corner instead. Made once for the copy, on first use.
  const Scene* SceneFor(FitMode fit) const;

  Subject subject;
  std::unique_ptr<Scene> scene;
  PixelSize full;
  // The kept bytes the copy was made from, held so that their identity
  // stays theirs while the copy is cached.
  SourcePicture scene_source;
  SourcePicture subject_source;
  PixelSize bound;

  struct Tiling {
    std::mutex mutex;
    bool made = false;
    std::unique_ptr<Scene> scene;
  };
  std::shared_ptr<Tiling> tiling = std::make_shared<Tiling>();
};

// The subject's colour shown at the full-size picture's pixel (x, y), as the
// key colour picker holds colours (red, green << 8, blue << 16): the pick
// tool takes the key from the subject even while the composite is shown.
// None outside the picture.
std::optional<ColourValue> SubjectColourAt(const ReducedCopy& copy, std::int32_t x, std::int32_t y);

// A reduced copy or why there is none, in the interface's language.
struct ReducedCopyOutcome {
  std::shared_ptr<const ReducedCopy> copy;
  std::string reason;
};

// Made once for each pair of kept pictures and window bound, and reused for
// every change of the key's settings: the decodes and the shrink are most of
// a drop's time. Two copies are kept, so zooming between the fitted view
// (the reduced copy) and the picture's own pixels (a copy at full size)
// decodes nothing again. Safe to use from several threads.
class ReducedCopyCache {
 public:
  ReducedCopyOutcome Get(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound);

  // Whether Get would give a kept copy, making none.
  bool Holds(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound) const;

  // How many copies were made, for the tests of reuse.
  int made() const;

 private:
  mutable std::mutex mutex_;
  // The most recently used first.
  std::array<std::shared_ptr<const ReducedCopy>, 2> kept_;
  int made_ = 0;
};

}  // namespace quorlin
