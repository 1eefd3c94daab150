/*
 * Turns picture bytes into a decoded subject or scene, then into a keyed full-size composite or
 * key mask. Decoding accepts only a whole picture. Composing takes one of two keyers: the window's
 * key rule, with a set or auto-found colour, or the screen keyer, whose plan can hand over to the
 * window rule when it reports a grey key. With a null scene the subject is cut out; otherwise the
 * scene's canvas is first laid out at the subject's size. Each public entry turns bad_alloc into
 * kOutOfMemory, so every failure comes back as an Outcome kind.
 */
#include "core/composite/full_size_pipeline.h"

#include <new>

#include "core/composite/auto_key.h"
#include "core/composite/full_size_mask.h"
#include "core/composite/key_rule.h"
#include "core/engine/key_settings.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

// A whole decode for a full-size result: a picture cut short fails.
Outcome<Picture> DecodeWhole(std::span<const std::uint8_t> bytes) {
  // A decoder failure passes through unchanged; only a decode that succeeded but ended early
  // becomes kTruncated.
  Outcome<Picture> picture = DecodePicture(bytes);
  if (picture && picture->truncated) return FailureKind::kTruncated;
  return picture;
}

// The key colour with a flag that is set only when auto_key found it, so the result reports a
// found key and never a set one.
struct ChosenKey {
  ColourValue colour = 0;
  bool found = false;
};

Outcome<ChosenKey> ChooseKey(const Subject& subject, const FullSizeSettings& settings) {
  // With auto_key off, the settings' colour is used as is and found stays false.
  if (!settings.auto_key) return ChosenKey{settings.key_colour, false};
  // The subject's alpha is passed when it has one; an empty answer fails as kNoAutoKey.
  const std::optional<ColourValue> found = FindAutoKey(subject.bgr, subject.alpha ? &*subject.alpha : nullptr);
  if (!found) return FailureKind::kNoAutoKey;
  return ChosenKey{*found, true};
}

CompositeOptions OptionsFor(ColourValue key, const FullSizeSettings& settings) {
  CompositeOptions options;
  // The key colour and the tolerance text are read together through ReadKeySettings before the
  // rule is built with the softness.
  options.rule = MakeKeyRule(ReadKeySettings(key, settings.tolerance_text_gbk), settings.softness);
  options.despill = settings.despill;
  options.want_mask = settings.want_mask;
  return options;
}

// The window's rule (or its soft ramp) over the scene, or cut out.
Outcome<FullSizeResult> ComposeByWindowRule(Subject&& subject, const Scene* scene, const FullSizeSettings& settings,
                                            const Outcome<ChosenKey>& key) {
  // A key failure returns before the subject is moved from.
  if (!key) return key.failure();
  const CompositeOptions options = OptionsFor(key->colour, settings);
  std::optional<CompositeResult> result;
  if (scene == nullptr) {
    result = CutOut(std::move(subject), options);
  } else {
    // A null canvas means the scene cannot be laid out at the subject's width and height with this
    // fit.
    const std::shared_ptr<const Image> canvas = scene->Canvas(subject.bgr.width, subject.bgr.height, settings.fit);
    if (!canvas) return FailureKind::kSceneNotLaidOut;
    result = CompositeOverScene(std::move(subject), *canvas, options);
  }
  // An empty result from either path counts as out of memory.
  if (!result) return FailureKind::kOutOfMemory;
  FullSizeResult made;
  made.composite = std::move(*result);
  if (key->found) made.auto_key = key->colour;
  return made;
}

Outcome<FullSizeResult> ComposeByScreenKey(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  ScreenKeySettings screen = settings.screen;
  // With auto_key the key is left empty for the planner to find; otherwise the set colour is
  // passed.
  screen.key = settings.auto_key ? std::nullopt : std::optional<ColourValue>(settings.key_colour);
  const ScreenKeyPlan plan = PlanScreenKey(subject, screen);
  const ScreenKeyReport& report = plan.report();
  switch (report.status) {
    case ScreenKeyStatus::kReady: break;
    case ScreenKeyStatus::kGreyKey: {
      Outcome<FullSizeResult> made =
          ComposeByWindowRule(std::move(subject), scene, settings, ChosenKey{report.key, report.key_found});
      if (made) {
        made->window_rule_instead = true;
        made->screen = report;
      }
      return made;
    }
    case ScreenKeyStatus::kNoKey: return FailureKind::kNoAutoKey;
    // A bad subject is reported as out of memory, like the planner's own memory failure.
    case ScreenKeyStatus::kBadSubject:
    case ScreenKeyStatus::kOutOfMemory: return FailureKind::kOutOfMemory;
  }
  std::optional<CompositeResult> result;
  if (scene == nullptr) {
    // The plan was built from this subject, so it must go with that same subject into the cut-out.
    result = ScreenKeyCutOut(std::move(subject), plan, settings.want_mask);
  } else {
    const std::shared_ptr<const Image> canvas = scene->Canvas(subject.bgr.width, subject.bgr.height, settings.fit);
    if (!canvas) return FailureKind::kSceneNotLaidOut;
    result = ScreenKeyOverScene(std::move(subject), *canvas, plan, settings.want_mask);
  }
  if (!result) return FailureKind::kOutOfMemory;
  FullSizeResult made;
  made.composite = std::move(*result);
  made.screen = report;
  if (report.key_found) made.auto_key = report.key;
  return made;
}

Outcome<FullSizeResult> Compose(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  // The screen keyer finds its own key, so ChooseKey runs only for the window rule.
  if (settings.keyer == Keyer::kScreen) return ComposeByScreenKey(std::move(subject), scene, settings);
  const Outcome<ChosenKey> key = ChooseKey(subject, settings);
  return ComposeByWindowRule(std::move(subject), scene, settings, key);
}

}  // namespace

Outcome<Subject> DecodeSubject(std::span<const std::uint8_t> bytes) {
  try {
    Outcome<Picture> picture = DecodeWhole(bytes);
    if (!picture) return picture.failure();
    // An empty conversion from the decoded picture counts as out of memory.
    std::optional<Subject> subject = SubjectFromPicture(std::move(*picture));
    if (!subject) return FailureKind::kOutOfMemory;
    return std::move(*subject);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<std::unique_ptr<Scene>> DecodeScene(std::span<const std::uint8_t> bytes) {
  try {
    Outcome<Picture> picture = DecodeWhole(bytes);
    if (!picture) return picture.failure();
    std::unique_ptr<Scene> scene = Scene::FromPicture(std::move(*picture));
    if (!scene) return FailureKind::kOutOfMemory;
    return scene;
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<FullSizeResult> ComposeFullSize(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  try {
    return Compose(std::move(subject), scene, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Image> FullSizeMask(Subject&& subject, const FullSizeSettings& settings) {
  try {
    if (settings.keyer == Keyer::kScreen) {
      // The screen keyer's opacity comes with its cut-out.
      FullSizeSettings with_mask = settings;
      // A copy of the settings, so the caller's want_mask is left unchanged; the cut-out over no
      // scene then always carries a mask to return.
      with_mask.want_mask = true;
      Outcome<FullSizeResult> made = ComposeFullSize(std::move(subject), nullptr, with_mask);
      if (!made) return made.failure();
      return std::move(*made->composite.mask);
    }
    // The window rule builds the mask straight from the subject's pixels and alpha, with no
    // composite, and leaves the subject unmoved.
    const Outcome<ChosenKey> key = ChooseKey(subject, settings);
    if (!key) return key.failure();
    const CompositeOptions options = OptionsFor(key->colour, settings);
    std::optional<Image> mask =
        BuildFullSizeMask(subject.bgr, subject.alpha ? &*subject.alpha : nullptr, options.rule);
    if (!mask) return FailureKind::kOutOfMemory;
    return std::move(*mask);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

}  // namespace quorlin
