#pragma once

#include <cstdint>
#include <optional>

#include "core/engine/conversions.h"
#include "core/image/image.h"
#include "core/image/picture_part.h"
#include "core/image/subject.h"
#include "core/key/key_result.h"
#include "core/key/screen/cell_grid.h"
#include "core/key/screen/screen_edge_projection.h"
#include "core/key/screen/screen_guided_opacity.h"
#include "core/key/screen/screen_key_rows.h"

namespace quorlin {

// The screen keyer: for a subject shot in front of a green or blue screen,
// an opacity per pixel and the subject's own colour where it is partly
// transparent.
//
// Opacity comes from colour difference: how far the screen's dominant
// channel exceeds the other two, relative to how far it does so on the clean
// screen right behind the pixel (screen_background.h), with a low and a
// high clip that cut the noise off on either side. Where a pixel is partly
// covered it is a mix a·F + (1 - a)·B of the subject's colour F and the
// screen B; the keyer takes the screen's share out (screen_key_rows.h), then
// removes what screen cast is left near the outline (despill). The file's
// own transparency multiplies in.
//
// Everything is computed in integers: the same bytes on every system and
// for any number of threads.
struct ScreenKeySettings {
  // The screen's colour (ColourValue: red, green << 8, blue << 16). None:
  // the median of the screen-like pixels of the subject's border.
  std::optional<ColourValue> key;
  // Clips of the raw opacity (1 - excess / screen's excess) in thousandths:
  // at or below `clip_low` a pixel is clear (above it, it keeps its
  // reading), at or above `clip_high` opaque; the high clip is raised to 25 above the low one when closer.
  // None: from the distribution of the screen's pixels (screen_clips.h),
  // the low clip lower where the subject covers the screen than on open
  // screen; a low clip given holds everywhere.
  std::optional<int> clip_low;
  std::optional<int> clip_high;
  // How much of the screen cast left after unmixing is removed near the
  // outline, in percent (0..100).
  int spill = 100;
  // Whether soft edges beside the solid subject are looked at again
  // (screen_edge_projection.h); without it each pixel keeps the opacity
  // colour difference gives it.
  bool refine_edges = true;
  // A shadow on the screen (the screen darkened in proportion, told from
  // the subject by its colour: ShadowMatte) is kept as a black matte under
  // the subject, at its opacity times `shadow_strength` percent, or
  // removed. Either way the mask is the subject's own opacity; a shadow
  // kept also comes as a plane of its own (CompositeResult::shadow).
  bool keep_shadow = false;
  int shadow_strength = 100;
  // A glossy subject reflects the screen over large areas, not only at its
  // edge, which colour difference reads as transparency. With
  // `reflections`, every pixel the key reads at least kInsideOpacity over
  // the whole square of kInsideReach pixels around it (inside the
  // subject's outline: only the outline's own pixel is left soft) is
  // solid, its colour the subject's unmixed at the opacity read, and the
  // screen's cast is taken off it as off the outline. Only a user can say
  // this of a picture: it makes glass, veils and smoke solid too. (On the
  // keying benchmark's glossy teapot and white sneaker, a square of 3 x 3
  // left 1-3 % of the solid pixels below 0.95, one of 7 x 7 4-6 %: its
  // outline's rim.)
  bool reflections = false;
};

enum class ScreenKeyStatus {
  kReady,
  // The key has no dominant channel (it exceeds the others by less than
  // kMinScreenExcess levels): grey, white, black or a mixed colour, which
  // colour difference cannot key. Recommended: key with the window's rule
  // instead (CompositeOverScene), saying so.
  kGreyKey,
  // No key was given and the subject's border is wholly transparent.
  kNoKey,
  // The subject's images are inconsistent (sizes, channels, strides).
  kBadSubject,
  // The memory for the estimate could not be had.
  kOutOfMemory,
};

// What the keyer used, for the caller to show.
struct ScreenKeyReport {
  ScreenKeyStatus status = ScreenKeyStatus::kReady;
  ColourValue key = 0;
  bool key_found = false;  // from the border rather than the settings
  int key_excess = 0;
  int clip_low = 0;  // thousandths, on open screen
  int clip_low_covered = 0;  // where the subject covers the screen
  int clip_high = 1000;
  bool clips_found = false;
  int spill = 0;
  bool refine_edges = true;
  bool keep_shadow = false;
  int shadow_strength = 100;
  bool reflections = false;
  // Whether clean screen was seen at all; without it everything is opaque.
  bool screen_seen = false;
};

// How far around a pixel the screen keyer reads the picture. Its result at
// a pixel depends on the plan at the pixel's place in the whole picture
// (PartOrigin) and on the pixels within this margin of it (its soft edges
// look at the subject nearby), so a part keyed with the whole picture's
// plan and that much of the picture around it gives exactly the whole
// result's pixels there.
// How far around a pixel the key's opacity must be read as solid enough
// for the pixel to be solid with `reflections`, and how solid (0..255).
constexpr std::int32_t kInsideReach = static_cast<std::int32_t>(kLeastReach);
constexpr std::int32_t kInsideOpacity = 77;

// The speck clearing reads one pixel around, the reflections' square
// kInsideReach.
constexpr std::int32_t kScreenKeyMargin = EdgeProjection::kReach + GuidedOpacity::kReach + 1 + kInsideReach;

// The keyer prepared for one subject: the key, the clean screen behind the
// subject and the clips. Cheap to keep; holds no pixels of the subject.
class ScreenKeyPlan {
 public:
  const ScreenKeyReport& report() const { return report_; }
  bool ready() const { return report_.status == ScreenKeyStatus::kReady; }

 private:
  friend ScreenKeyPlan PlanScreenKey(const Subject& subject, const ScreenKeySettings& settings);
  friend std::optional<CompositeResult> ScreenKeyOverScene(Subject&& subject, const Image& canvas,
                                                           const ScreenKeyPlan& plan, bool want_mask,
                                                           PartOrigin origin);
  friend std::optional<CompositeResult> ScreenKeyCutOut(Subject&& subject, const ScreenKeyPlan& plan,
                                                        bool want_mask, PartOrigin origin);

  ScreenKeyReport report_;
  int dominant_ = 1;
  OpacityRamp ramp_;
  // The opacity (0..255) below which a pixel with too few neighbours above
  // 0 is a speck of the screen's noise (ClearSpecks).
  std::uint8_t speck_below_ = 0;
  // The screen's blue, green, red (1/16 level), and the gain, the despill
  // weight and the offset (ScreenRow).
  std::optional<CellGrid> screen_;
  std::optional<CellGrid> control_;
};

// Finds the key, estimates the screen and sets the clips. Check ready()
// (or report().status) before keying.
ScreenKeyPlan PlanScreenKey(const Subject& subject, const ScreenKeySettings& settings);

// The subject over `canvas` (blue, green, red, the subject's size: the scene
// laid out by Scene::Canvas), with the mask (opacity 0..255) when asked.
// The subject's pixels are reused for the result. `subject` may be a part of
// the picture the plan was made for, beginning at `origin` (with `canvas`
// the same part of the scene). None when the plan is not ready or does not
// cover the subject, the canvas does not match, or memory fails.
std::optional<CompositeResult> ScreenKeyOverScene(Subject&& subject, const Image& canvas, const ScreenKeyPlan& plan,
                                                  bool want_mask, PartOrigin origin = {});

// The subject cut out: its unmixed colours with the opacity as alpha (blue,
// green, red, alpha; not premultiplied), with the mask when asked. None as
// above.
std::optional<CompositeResult> ScreenKeyCutOut(Subject&& subject, const ScreenKeyPlan& plan, bool want_mask,
                                               PartOrigin origin = {});

}  // namespace quorlin
