/*
 * Turns one photo into a listing's main picture: the photo is keyed at full size, the cut-out is
 * laid on a canvas over a scene or the background colour, and the canvas is encoded within the
 * size limit. Make does the work, and MakeMainPicture turns any std::bad_alloc thrown inside it
 * into kOutOfMemory. The bytes overload decodes the photo first. RulesOf and FactsOf give a
 * listing check what to test the made picture against.
 */
#include "core/listing/main_picture_job.h"

#include <new>

namespace quorlin {
namespace {

Outcome<MainPicture> Make(Subject&& subject, const Scene* scene, const MainPictureJob& job) {
  Outcome<FullSizeResult> keyed = ComposeFullSize(std::move(subject), nullptr, job.keying);
  if (!keyed) return keyed.failure();
  // A batch's scene may still be decoding: it is waited for only now. Every
  // main picture of a batch has the same canvas, laid out once.
  std::shared_ptr<const Image> canvas;
  if (scene != nullptr) {
    canvas = scene->Canvas(job.picture.width, job.picture.height, job.keying.fit);
    if (!canvas) return FailureKind::kSceneNotLaidOut;
  }
  // LayOutMainPicture uses up keyed->composite: it clears its residue and premultiplies it in
  // place, so that cut-out is no longer the keyer's output afterwards.
  Outcome<LaidOutMainPicture> laid = LayOutMainPicture(keyed->composite, canvas.get(), job.picture);
  if (!laid) return laid.failure();

  MainPicture made;
  // The mask is moved out before the composite is reset below; taken after the reset, it would be
  // empty.
  made.mask = std::move(keyed->composite.mask);
  made.auto_key = keyed->auto_key;
  made.screen = keyed->screen;
  made.window_rule_instead = keyed->window_rule_instead;
  // The photo's cut-out is let go before the canvas is encoded.
  keyed->composite = {};
  Outcome<SizedFile> file = EncodeWithinLimit(laid->canvas, job.format, job.quality, job.max_bytes);
  if (!file) return file.failure();
  made.file = std::move(*file);
  made.shape = std::move(laid->shape);
  made.placement = laid->placement;
  made.shadow_laid = laid->shadow_laid;
  return made;
}

}  // namespace

Outcome<MainPicture> MakeMainPicture(Subject&& subject, const Scene* scene, const MainPictureJob& job) {
  try {
    return Make(std::move(subject), scene, job);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<MainPicture> MakeMainPicture(std::span<const std::uint8_t> photo, const Scene* scene,
                                     const MainPictureJob& job) {
  Outcome<Subject> subject = DecodeSubject(photo);
  if (!subject) return subject.failure();
  return MakeMainPicture(std::move(*subject), scene, job);
}

ListingRules RulesOf(const MainPictureJob& job, bool scene) {
  ListingRules rules;
  rules.width = job.picture.width;
  rules.height = job.picture.height;
  rules.fill_percent = job.picture.fill_percent;
  // Over a scene there is no single background colour to check, so the rule's background is left
  // unset.
  if (scene) rules.background.reset();
  else rules.background = job.picture.background;
  rules.max_bytes = job.max_bytes;
  return rules;
}

MadeFacts FactsOf(const MainPicture& made, bool scene) {
  MadeFacts facts;
  facts.touches_frame = made.shape.touches_frame();
  if (scene || made.shadow_laid) facts.placement = made.placement;
  return facts;
}

}  // namespace quorlin
