#pragma once

#include <optional>

#include "core/image/image.h"
#include "core/image/subject.h"
#include "core/key/key_result.h"
#include "core/key/window/key_rule.h"

namespace quorlin {

struct CompositeOptions {
  KeyRule rule;
  // Remove the key's colour cast from the subject's edges (despill.h).
  bool despill = false;
  // Also return the key mask (full_size_mask.h).
  bool want_mask = false;
};

// The subject over the scene at the subject's size. `canvas` is the scene
// laid out for that size (Scene::Canvas). Each pixel's opacity is the key
// rule's (softness included) times the subject's own alpha; despill then
// corrects the edge pixels' colour, and the result is
// (subject * opacity + scene * (255 - opacity)) / 255, rounded. With the
// window's rule (softness 0) on an opaque subject the opacities are 0 and
// 255 only, so every pixel is exactly the scene's or the subject's, as in
// the window's result panel. The subject's pixels are reused for the
// result. None when the canvas does not match or memory fails.
std::optional<CompositeResult> CompositeOverScene(Subject&& subject, const Image& canvas,
                                                  const CompositeOptions& options);

// The subject cut out on transparency: its colours (despilled when asked)
// with the opacity above as alpha. No scene takes part. None when memory
// fails.
std::optional<CompositeResult> CutOut(Subject&& subject, const CompositeOptions& options);

}  // namespace quorlin
