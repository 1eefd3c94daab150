#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/engine/conversions.h"
#include "core/failure/failure.h"
#include "core/image/picture_part.h"
#include "core/image/subject.h"
#include "core/key/screen/screen_key.h"
#include "core/key/window/window_composite.h"
#include "core/scene/scene.h"
#include "core/scene/scene_placement.h"

namespace quorlin {

// From a picture file's bytes to the full-size result: the one pipeline
// behind quorlin-cli, the window's full-size export and its preview. The
// callers keep only what is theirs: where the bytes come from and the
// results go, and how a failure is worded.

// A subject decoded whole and ready for keying. Fails with the decoder's
// kind, as kTruncated when the data ends before the last pixel (a cut-short
// photo would otherwise come out with grey or missing rows), and as
// kOutOfMemory. The bytes may be released once it returns.
Outcome<Subject> DecodeSubject(std::span<const std::uint8_t> bytes);

// The scene the same way, ready to lay out for any subject's size.
Outcome<std::unique_ptr<Scene>> DecodeScene(std::span<const std::uint8_t> bytes);

// Which rule keys the subject.
enum class Keyer {
  // Soft opacity from colour difference against the screen estimated behind
  // each pixel, the subject's own colours unmixed at its edges, what spill
  // is left removed near the outline (screen_key.h). No tuning for ordinary
  // green or blue screens.
  kScreen,
  // The window's own rule: a box of the tolerance around the key colour,
  // all or nothing (or a linear ramp `softness` wide), exactly the bytes of
  // the window's result panel at panel size.
  kWindow,
};

// How a subject is keyed and laid over its scene.
struct FullSizeSettings {
  Keyer keyer = Keyer::kScreen;
  // The key colour as the window's picker holds it, or, with auto_key, one
  // found from the subject's border: the screen keyer takes the median of
  // its screen-like pixels, the window rule the colour it shows most
  // (FindAutoKey).
  ColourValue key_colour = 0xFF0000;
  bool auto_key = false;
  // The screen keyer's clips and spill; its key comes from the two above.
  ScreenKeySettings screen;
  // The window rule's tolerance as the window's edit box holds it, in GBK.
  std::string tolerance_text_gbk = "100";
  // The window rule's soft ramp beyond the tolerance; 0 for all or nothing.
  std::int32_t softness = 0;
  bool despill = false;
  FitMode fit = FitMode::kCover;
  bool want_mask = false;
};

struct FullSizeResult {
  CompositeResult composite;
  // The key that auto_key found.
  std::optional<ColourValue> auto_key;
  // What the screen keyer used (key, clips), or found before it gave way to
  // the window rule.
  std::optional<ScreenKeyReport> screen;
  // The screen keyer was asked for, but the key has no dominant channel
  // (grey, white, black): colour difference cannot key it, so the window
  // rule keyed instead, with the same key and the tolerance.
  bool window_rule_instead = false;
};

// Keys `subject` and lays it over `scene` at the subject's size, or cuts it
// out on transparency when `scene` is null. The subject's pixels are reused
// for the result. Fails as kNoAutoKey (a border wholly transparent, or with
// no screen-like pixel), kSceneNotLaidOut (the scene cannot be scaled to
// that size) or kOutOfMemory; never raises.
Outcome<FullSizeResult> ComposeFullSize(Subject&& subject, const Scene* scene, const FullSizeSettings& settings);

// The subject's key mask alone (0 backdrop, 255 subject, grey on soft
// edges), which needs no scene. The subject's pixels may be reused.
Outcome<Image> FullSizeMask(Subject&& subject, const FullSizeSettings& settings);

// Keying parts of one picture, for a preview that shows the picture's own
// pixels: the key is prepared once from the whole picture (the auto key
// from its border, the screen keyer's estimate of the clean screen and its
// clips), and each part then costs only its own pixels. A part's result is
// exactly the whole result's pixels there.
//
// Made by PlanFullSize; what it holds is read by the pipeline alone.
struct FullSizeKeyPlan {
  // Whether the plan was made with the settings that shape it: the keyer,
  // the key and the screen keyer's clips and spill. The rest (tolerance,
  // softness, despill, fit, mask) is read at each part.
  bool Serves(const FullSizeSettings& settings) const;

  FullSizeSettings made_for;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The key the window rule keys with: the picker's, the auto key, or the
  // screen keyer's when it gave way for a grey key.
  ColourValue window_key = 0;
  bool key_found = false;
  bool window_rule_instead = false;
  std::optional<ScreenKeyPlan> screen;  // when the screen keyer keys
  std::optional<ScreenKeyReport> report;
};

// Prepares the key of `whole` for `settings`. Fails as ComposeFullSize does
// before it keys (kNoAutoKey, kOutOfMemory).
Outcome<FullSizeKeyPlan> PlanFullSize(const Subject& whole, const FullSizeSettings& settings);

// The pixels of ComposeFullSize(whole, scene, settings) inside `part`, with
// `plan` made from `whole` for the same settings. `whole` is not changed.
// Fails as ComposeFullSize, and as kOutOfMemory when the part is not inside
// the picture or the plan is not the picture's.
Outcome<FullSizeResult> ComposeFullSizePart(const Subject& whole, const FullSizeKeyPlan& plan, const PicturePart& part,
                                            const Scene* scene, const FullSizeSettings& settings);

// The pixels of FullSizeMask(whole, settings) inside `part`, likewise.
Outcome<Image> FullSizeMaskPart(const Subject& whole, const FullSizeKeyPlan& plan, const PicturePart& part,
                                const FullSizeSettings& settings);

}  // namespace quorlin
