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
  Outcome<Picture> picture = DecodePicture(bytes);
  if (picture && picture->truncated) return FailureKind::kTruncated;
  return picture;
}

struct ChosenKey {
  ColorValue colour = 0;
  bool found = false;
};

Outcome<ChosenKey> ChooseKey(const Subject& subject, const FullSizeSettings& settings) {
  if (!settings.auto_key) return ChosenKey{settings.key_colour, false};
  const std::optional<ColorValue> found = FindAutoKey(subject.bgr, subject.alpha ? &*subject.alpha : nullptr);
  if (!found) return FailureKind::kNoAutoKey;
  return ChosenKey{*found, true};
}

CompositeOptions OptionsFor(ColorValue key, const FullSizeSettings& settings) {
  CompositeOptions options;
  options.rule = MakeKeyRule(ReadKeySettings(key, settings.tolerance_text_gbk), settings.softness);
  options.despill = settings.despill;
  options.want_mask = settings.want_mask;
  return options;
}

Outcome<FullSizeResult> Compose(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  const Outcome<ChosenKey> key = ChooseKey(subject, settings);
  if (!key) return key.failure();
  const CompositeOptions options = OptionsFor(key->colour, settings);

  std::optional<CompositeResult> result;
  if (scene == nullptr) {
    result = CutOut(std::move(subject), options);
  } else {
    const std::shared_ptr<const Image> canvas = scene->Canvas(subject.bgr.width, subject.bgr.height, settings.fit);
    if (!canvas) return FailureKind::kSceneNotLaidOut;
    result = CompositeOverScene(std::move(subject), *canvas, options);
  }
  if (!result) return FailureKind::kOutOfMemory;
  FullSizeResult made{std::move(*result), std::nullopt};
  if (key->found) made.auto_key = key->colour;
  return made;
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

Outcome<FullSizeResult> ComposeFullSize(Subject&& subject, const Scene* scene, const FullSizeSettings& settings) {
  try {
    return Compose(std::move(subject), scene, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Image> FullSizeMask(const Subject& subject, const FullSizeSettings& settings) {
  try {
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
