#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/composite/composite.h"
#include "core/composite/scene_placement.h"
#include "core/composite/scene.h"
#include "core/composite/subject.h"
#include "core/engine/conversions.h"
#include "core/failure/failure.h"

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

// How a subject is keyed and laid over its scene.
struct FullSizeSettings {
  // The key colour as the window's picker holds it, or, with auto_key, the
  // colour the subject's border shows most (FindAutoKey).
  ColorValue key_colour = 0xFF0000;
  bool auto_key = false;
  // The tolerance as the window's edit box holds it, in GBK.
  std::string tolerance_text_gbk = "100";
  // The width of the soft ramp beyond the tolerance; 0 for the window's
  // all-or-nothing rule.
  std::int32_t softness = 0;
  bool despill = false;
  FitMode fit = FitMode::kCover;
  bool want_mask = false;
};

struct FullSizeResult {
  CompositeResult composite;
  // The key that auto_key found.
  std::optional<ColorValue> auto_key;
};

// Keys `subject` and lays it over `scene` at the subject's size, or cuts it
// out on transparency when `scene` is null. The subject's pixels are reused
// for the result. Fails as kNoAutoKey (a border wholly transparent),
// kSceneNotLaidOut (the scene cannot be scaled to that size) or
// kOutOfMemory; never raises.
Outcome<FullSizeResult> ComposeFullSize(Subject&& subject, const Scene* scene, const FullSizeSettings& settings);

// The subject's key mask alone (0 backdrop, 255 subject, grey on soft
// edges), which needs no scene.
Outcome<Image> FullSizeMask(const Subject& subject, const FullSizeSettings& settings);

}  // namespace quorlin
