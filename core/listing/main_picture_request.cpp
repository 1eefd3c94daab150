/*
 * Resolves a user's main-picture choice into settings: the preset's values come first, then each
 * option set beside it overrides them. MainPictureJobOf adds the keying and encoding to make a
 * full job.
 */
#include "core/listing/main_picture_request.h"

#include <tuple>

namespace quorlin {

MainPictureRequest ResolveMainPicture(const MainPictureChoice& choice) {
  MainPictureRequest request;
  MainPictureSettings& picture = request.picture;
  if (choice.preset != nullptr) {
    picture.width = choice.preset->width;
    picture.height = choice.preset->height;
    picture.fill_percent = choice.preset->fill_percent;
    request.max_bytes = choice.preset->max_bytes;
  }
  if (choice.canvas) std::tie(picture.width, picture.height) = *choice.canvas;
  if (choice.fill_percent) picture.fill_percent = *choice.fill_percent;
  if (choice.align) picture.align = *choice.align;
  if (choice.background) picture.background = *choice.background;
  // An explicit limit replaces the preset's. An unset one leaves the preset's in place, so a
  // choice cannot lift a preset's limit here.
  if (choice.max_bytes) request.max_bytes = choice.max_bytes;
  return request;
}

MainPictureJob MainPictureJobOf(const MainPictureRequest& request, const FullSizeSettings& keying,
                                PictureFormat format, int quality) {
  MainPictureJob job;
  job.picture = request.picture;
  job.max_bytes = request.max_bytes;
  job.keying = keying;
  job.format = format;
  job.quality = quality;
  return job;
}

}  // namespace quorlin
