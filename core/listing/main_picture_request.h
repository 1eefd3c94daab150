#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/encode/picture_encoder.h"
#include "core/listing/listing_presets.h"
#include "core/listing/main_picture.h"
#include "core/listing/main_picture_job.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {

// A main picture as the user asks for it, in quorlin-cli's options or the
// batch window's controls: a preset, and whatever is set beside it, which
// overrides the preset. Both front-ends resolve it here, so the same
// choices make the same file whichever of them made it.
struct MainPictureChoice {
  const ListingPreset* preset = nullptr;
  std::optional<std::pair<std::int32_t, std::int32_t>> canvas;
  std::optional<int> fill_percent;
  std::optional<ProductAlign> align;
  // Blue, green, red.
  std::optional<std::array<std::uint8_t, 3>> background;
  std::optional<std::uint64_t> max_bytes;
};

// The settings of the picture and the file's size limit. A canvas set
// beside a preset keeps the preset's size limit, as the marketplace's limit
// holds whatever the size.
struct MainPictureRequest {
  MainPictureSettings picture;
  std::optional<std::uint64_t> max_bytes;
};

MainPictureRequest ResolveMainPicture(const MainPictureChoice& choice);

// The whole job of one photo: the request, keyed by `keying`, encoded as
// `format` at `quality`.
MainPictureJob MainPictureJobOf(const MainPictureRequest& request, const FullSizeSettings& keying,
                                PictureFormat format, int quality);

// The background colour of a colour value (red in the low byte, as the key
// colour is held), blue first as a main picture's settings take it.
constexpr std::array<std::uint8_t, 3> BackgroundOf(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour)};
}

}  // namespace quorlin
