/*
 * Turns picture bytes into keyed full-size results. DecodeSubject and DecodeScene decode a whole
 * picture and refuse one that was cut short. MakePlan settles the key once: a window key (the
 * picker's or an auto key found in the subject), or a screen-key plan. KeyWithPlan then applies
 * that plan to a subject, either over a laid-out canvas or as a cut-out. ComposeFullSize plans and
 * keys in one call, while the part functions take a plan made earlier by PlanFullSize, check it
 * against the picture, key a part grown by a margin and trim the result back. Every public entry
 * turns std::bad_alloc into kOutOfMemory.
 */
#include "core/pipeline/full_size_pipeline.h"

#include <new>

#include "core/engine/key_settings.h"
#include "core/key/auto_key.h"
#include "core/key/window/full_size_mask.h"
#include "core/key/window/key_rule.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

// A whole decode for a full-size result: a picture cut short fails.
Outcome<Picture> DecodeWhole(std::span<const std::uint8_t> bytes) {
  Outcome<Picture> picture = DecodePicture(bytes);
  // A decode that succeeded but is marked truncated becomes a failure here, so no caller gets a
  // partial picture; a decode that failed passes on its own failure kind.
  if (picture && picture->truncated) return FailureKind::kTruncated;
  return picture;
}

CompositeOptions OptionsFor(ColourValue key, const FullSizeSettings& settings) {
  CompositeOptions options;
  // The tolerance text is read together with the key colour, and the rule built from them gets the
  // softness ramp on top.
  options.rule = MakeKeyRule(ReadKeySettings(key, settings.tolerance_text_gbk), settings.softness);
  options.despill = settings.despill;
  options.want_mask = settings.want_mask;
  return options;
}

Outcome<FullSizeKeyPlan> MakePlan(const Subject& whole, const FullSizeSettings& settings) {
  if (!SubjectHolds(whole)) return FailureKind::kBadSubject;
  FullSizeKeyPlan plan;
  plan.made_for = settings;
  plan.width = whole.bgr.width;
  plan.height = whole.bgr.height;
  // For the window keyer the plan holds only a colour. A missing auto key fails at once as
  // kNoAutoKey, before any keying.
  if (settings.keyer == Keyer::kWindow) {
    plan.window_key = settings.key_colour;
    if (settings.auto_key) {
      // A subject without an alpha plane is passed as null, not as an empty image.
      const std::optional<ColourValue> found = FindAutoKey(whole.bgr, whole.alpha ? &*whole.alpha : nullptr);
      if (!found) return FailureKind::kNoAutoKey;
      plan.window_key = *found;
      plan.key_found = true;
    }
    return plan;
  }
  ScreenKeySettings screen = settings.screen;
  // With auto_key the screen keyer gets no key and finds its own; otherwise the picker's colour is
  // handed over.
  screen.key = settings.auto_key ? std::nullopt : std::optional<ColourValue>(settings.key_colour);
  ScreenKeyPlan screen_plan = PlanScreenKey(whole, screen);
  const ScreenKeyReport report = screen_plan.report();
  plan.report = report;
  plan.key_found = report.key_found;
  // kGreyKey leaves plan.screen empty and fills window_key, so KeyWithPlan and MaskWithPlan take
  // the window rule's branch for such a plan.
  switch (report.status) {
    case ScreenKeyStatus::kReady:
      plan.screen = std::move(screen_plan);
      return plan;
    case ScreenKeyStatus::kGreyKey:
      plan.window_key = report.key;
      plan.window_rule_instead = true;
      return plan;
    case ScreenKeyStatus::kNoKey: return FailureKind::kNoAutoKey;
    case ScreenKeyStatus::kBadSubject: return FailureKind::kBadSubject;
    case ScreenKeyStatus::kOutOfMemory: break;
  }
  // Reached from kOutOfMemory, and from any status the switch does not name.
  return FailureKind::kOutOfMemory;
}

// Keys `subject`, the part of the planned picture at `origin` (the whole of
// it at 0, 0), over `canvas`, the same part of the laid-out scene, or cuts
// it out when `canvas` is null.
Outcome<FullSizeResult> KeyWithPlan(Subject&& subject, PartOrigin origin, const Image* canvas,
                                    const FullSizeKeyPlan& plan, const FullSizeSettings& settings) {
  std::optional<CompositeResult> result;
  // plan.screen alone decides the keyer. The origin tells the screen keyer where the part lies in
  // the planned picture.
  if (plan.screen) {
    result = canvas == nullptr ? ScreenKeyCutOut(std::move(subject), *plan.screen, settings.want_mask, origin)
                               : ScreenKeyOverScene(std::move(subject), *canvas, *plan.screen, settings.want_mask,
                                                    origin);
  } else {
    // The window's rule (or its soft ramp) is the same at every pixel; its
    // despill looks at a pixel's neighbours, which a part brings along.
    const CompositeOptions options = OptionsFor(plan.window_key, settings);
    result = canvas == nullptr ? CutOut(std::move(subject), options)
                               : CompositeOverScene(std::move(subject), *canvas, options);
  }
  if (!result) return FailureKind::kOutOfMemory;
  FullSizeResult made;
  made.composite = std::move(*result);
  made.screen = plan.report;
  made.window_rule_instead = plan.window_rule_instead;
  // An auto key is reported only when one was found, taken from the screen report when the screen
  // keyer keyed, otherwise from window_key.
  if (plan.key_found) made.auto_key = plan.screen ? plan.report->key : plan.window_key;
  return made;
}

Outcome<Image> MaskWithPlan(const Image& bgr, const Image* alpha, const FullSizeKeyPlan& plan,
                            const FullSizeSettings& settings) {
  // Only the window rule's mask is built here. It uses the plan's key with the tolerance and
  // softness of the current settings.
  std::optional<Image> mask =
      BuildFullSizeMask(bgr, alpha, OptionsFor(plan.window_key, settings).rule);
  if (!mask) return FailureKind::kOutOfMemory;
  return std::move(*mask);
}

// The window rule's despill reads the opacity of a pixel's eight
// neighbours: a part keyed with this much of the picture around it gives
// the whole result's pixels.
constexpr std::int32_t kWindowRuleMargin = 1;

// Why `part` of `whole` cannot be keyed with `plan`, or kNone.
FailureKind PartRefused(const Subject& whole, const FullSizeKeyPlan& plan, const PicturePart& part) {
  if (!SubjectHolds(whole)) return FailureKind::kBadSubject;
  // A plan is tied to the size of the picture it was made from; any other size is refused.
  if (plan.width != whole.bgr.width || plan.height != whole.bgr.height) return FailureKind::kPlanMismatch;
  if (!PartInside(part, whole.bgr.width, whole.bgr.height)) return FailureKind::kPartOutside;
  return FailureKind::kNone;
}

// Cuts a result keyed for `outer` down to `inner`, in `outer`'s memory.
bool KeepInner(Image& image, const PicturePart& outer, const PicturePart& inner) {
  // Moves inner into outer's coordinates: with outer at 10,20 and inner at 11,21, the kept part
  // starts at 1,1 with inner's width and height.
  return KeepPart(image, PicturePart{inner.left - outer.left, inner.top - outer.top, inner.width, inner.height});
}

}  // namespace

Outcome<Subject> DecodeSubject(std::span<const std::uint8_t> bytes) {
  try {
    Outcome<Picture> picture = DecodeWhole(bytes);
    if (!picture) return picture.failure();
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

// Keyer and auto_key must match. The key colour counts only without auto_key, and the screen
// fields only for the screen keyer, compared as the caller passed them.
bool FullSizeKeyPlan::Serves(const FullSizeSettings& settings) const {
  const ScreenKeySettings& a = made_for.screen;
  const ScreenKeySettings& b = settings.screen;
  if (settings.keyer != made_for.keyer || settings.auto_key != made_for.auto_key) return false;
  if (!settings.auto_key && settings.key_colour != made_for.key_colour) return false;
  return settings.keyer == Keyer::kWindow ||
         (a.key == b.key && a.clip_low == b.clip_low && a.clip_high == b.clip_high && a.spill == b.spill &&
          a.keep_shadow == b.keep_shadow && a.shadow_strength == b.shadow_strength &&
          a.reflections == b.reflections);
}

Outcome<FullSizeKeyPlan> PlanFullSize(const Subject& whole, const FullSizeSettings& settings) {
  try {
    return MakePlan(whole, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<FullSizeResult> ComposeFullSize(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  try {
    // Each call makes a fresh plan from this subject; nothing is reused between calls.
    const Outcome<FullSizeKeyPlan> plan = MakePlan(subject, settings);
    if (!plan) return plan.failure();
    std::shared_ptr<const Image> canvas;
    if (scene != nullptr) {
      // The scene is laid out at the subject's size. A null canvas means it cannot be, and nothing
      // is keyed then.
      canvas = scene->Canvas(subject.bgr.width, subject.bgr.height, settings.fit);
      if (!canvas) return FailureKind::kSceneNotLaidOut;
    }
    return KeyWithPlan(std::move(subject), PartOrigin{}, canvas.get(), *plan, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<FullSizeResult> ComposeFullSizePart(const Subject& whole, const FullSizeKeyPlan& plan, const PicturePart& part,
                                            const Scene* scene, const FullSizeSettings& settings) {
  try {
    if (const FailureKind refused = PartRefused(whole, plan, part); refused != FailureKind::kNone) return refused;
    // The part is grown by the margin of the keyer in use, so the pixels near its edge see the
    // same neighbours as in a whole result.
    const PicturePart keyed =
        GrownPart(part, plan.screen ? kScreenKeyMargin : kWindowRuleMargin, whole.bgr.width, whole.bgr.height);
    std::optional<Subject> subject = CopyPart(whole, keyed);
    if (!subject) return FailureKind::kOutOfMemory;
    std::optional<Image> canvas;
    if (scene != nullptr) {
      // The canvas is laid out at the whole picture's size and then cut to the grown part, so it
      // matches what a whole result would composite over.
      const std::shared_ptr<const Image> laid_out = scene->Canvas(whole.bgr.width, whole.bgr.height, settings.fit);
      if (!laid_out) return FailureKind::kSceneNotLaidOut;
      canvas = CopyPart(*laid_out, keyed);
      if (!canvas) return FailureKind::kOutOfMemory;
    }
    Outcome<FullSizeResult> made =
        KeyWithPlan(std::move(*subject), PartOrigin{keyed.left, keyed.top}, canvas ? &*canvas : nullptr, plan, settings);
    // When growing changed nothing, the result already has the part's size and needs no trimming.
    if (!made || keyed == part) return made;
    // The picture, mask and shadow are all trimmed to the same part; failing to trim any of them
    // fails the whole call.
    if (!KeepInner(made->composite.picture, keyed, part) ||
        (made->composite.mask && !KeepInner(*made->composite.mask, keyed, part)) ||
        (made->composite.shadow && !KeepInner(*made->composite.shadow, keyed, part)))
      return FailureKind::kOutOfMemory;
    return made;
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Image> FullSizeMask(Subject&& subject, const FullSizeSettings& settings) {
  try {
    if (settings.keyer == Keyer::kScreen) {
      // The screen keyer's opacity comes with its cut-out.
      FullSizeSettings with_mask = settings;
      with_mask.want_mask = true;
      Outcome<FullSizeResult> made = ComposeFullSize(std::move(subject), nullptr, with_mask);
      if (!made) return made.failure();
      return std::move(*made->composite.mask);
    }
    // The window keyer's mask needs only the plan's key, so no composite is made.
    const Outcome<FullSizeKeyPlan> plan = MakePlan(subject, settings);
    if (!plan) return plan.failure();
    return MaskWithPlan(subject.bgr, subject.alpha ? &*subject.alpha : nullptr, *plan, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Image> FullSizeMaskPart(const Subject& whole, const FullSizeKeyPlan& plan, const PicturePart& part,
                                const FullSizeSettings& settings) {
  try {
    if (settings.keyer == Keyer::kScreen) {
      FullSizeSettings with_mask = settings;
      with_mask.want_mask = true;
      Outcome<FullSizeResult> made = ComposeFullSizePart(whole, plan, part, nullptr, with_mask);
      if (!made) return made.failure();
      return std::move(*made->composite.mask);
    }
    if (const FailureKind refused = PartRefused(whole, plan, part); refused != FailureKind::kNone) return refused;
    // Only the part itself is copied, with no margin around it.
    std::optional<Subject> subject = CopyPart(whole, part);
    if (!subject) return FailureKind::kOutOfMemory;
    return MaskWithPlan(subject->bgr, subject->alpha ? &*subject->alpha : nullptr, plan, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

}  // namespace quorlin
