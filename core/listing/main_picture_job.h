#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/encode/picture_encoder.h"
#include "core/failure/failure.h"
#include "core/image/subject.h"
#include "core/listing/listing_check.h"
#include "core/listing/main_picture.h"
#include "core/listing/size_limit.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/scene/scene.h"

namespace quorlin {

// One photograph made into a listing's main picture, start to end: keyed,
// laid out, encoded within its size limit. The one job behind quorlin-cli's
// main pictures and the window's, so both make the same file.

struct MainPictureJob {
  MainPictureSettings picture;
  // How the photo is keyed (want_mask is read too, and `keying.fit` lays a
  // scene over the whole canvas). By default the screen keyer finds the
  // key from the photo's border and keeps the product's shadow.
  FullSizeSettings keying = [] {
    FullSizeSettings settings;
    settings.auto_key = true;
    settings.screen.keep_shadow = true;
    return settings;
  }();
  PictureFormat format = PictureFormat::kJpeg;
  int quality = kDefaultJpegQuality;
  std::optional<std::uint64_t> max_bytes;
};

struct MainPicture {
  SizedFile file;
  // The product's bounds in the photo, which sides of the photo they meet,
  // and where it was laid.
  SubjectShape shape;
  ProductPlacement placement;
  bool shadow_laid = false;
  // As the keying reported it (FullSizeResult).
  std::optional<ColourValue> auto_key;
  std::optional<ScreenKeyReport> screen;
  bool window_rule_instead = false;
  // With keying.want_mask: the photo's key mask.
  std::optional<Image> mask;
};

// Makes the main picture of `subject` over `scene` (null: the settings'
// background colour). Fails as ComposeFullSize, LayOutMainPicture and
// EncodeWithinLimit do (kNoSubject, kOverSizeLimit, kSceneNotLaidOut,
// kOutOfMemory, ...); never raises.
Outcome<MainPicture> MakeMainPicture(Subject&& subject, const Scene* scene, const MainPictureJob& job);

// The same from a photo file's bytes (DecodeSubject's failures too).
Outcome<MainPicture> MakeMainPicture(std::span<const std::uint8_t> photo, const Scene* scene,
                                     const MainPictureJob& job);

// The rules a picture made by `job` is checked against (over a scene when
// `scene`), and what its making knew for the check.
ListingRules RulesOf(const MainPictureJob& job, bool scene);
MadeFacts FactsOf(const MainPicture& made, bool scene);

}  // namespace quorlin
