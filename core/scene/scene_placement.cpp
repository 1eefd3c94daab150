/*
 * Maps fit-mode names to FitMode and computes where a scene lands on a canvas. PlaceScene starts
 * from the whole canvas at scale 1 with no offset, then sets the factors and offsets per mode.
 * Tile only flags repetition and leaves the copying to the caller.
 */
#include "core/scene/scene_placement.h"

#include <algorithm>
#include <cmath>

namespace quorlin {

// Names match exactly and case-sensitively; any other text gives none.
std::optional<FitMode> FitModeFromName(std::string_view name) {
  if (name == "cover") return FitMode::kCover;
  if (name == "contain") return FitMode::kContain;
  if (name == "stretch") return FitMode::kStretch;
  if (name == "tile") return FitMode::kTile;
  return std::nullopt;
}

ScenePlacement PlaceScene(std::int32_t canvas_width, std::int32_t canvas_height, std::int32_t scene_width,
                          std::int32_t scene_height, FitMode mode) {
  ScenePlacement place;
  place.width = canvas_width;
  place.height = canvas_height;
  const double cw = canvas_width;
  const double ch = canvas_height;
  const double sw = scene_width;
  const double sh = scene_height;
  switch (mode) {
    case FitMode::kTile:
      place.repeat = true;
      break;
    case FitMode::kStretch:
      // Each side gets its own factor: a 200x100 scene on a 100x100 canvas gets scale_x 0.5 and
      // scale_y 1.
      place.scale_x = cw / sw;
      place.scale_y = ch / sh;
      break;
    case FitMode::kCover: {
      // The larger factor makes both sides reach the canvas. The overflow gives negative offsets:
      // for a 400x200 scene on 100x100, the scale is 0.5, the scaled width is 200, and offset_x is
      // -50.
      const double scale = std::max(cw / sw, ch / sh);
      place.scale_x = place.scale_y = scale;
      place.offset_x = (cw - sw * scale) / 2;
      place.offset_y = (ch - sh * scale) / 2;
      break;
    }
    case FitMode::kContain: {
      // The smaller factor fits both sides. For a 400x200 scene on 100x100, this gives a 100x50
      // rectangle at top 25. The factors are then recomputed from the rounded size, so the
      // rectangle is filled exactly.
      const double scale = std::min(cw / sw, ch / sh);
      // The scaled size never exceeds the canvas, which fits an int.
      const auto width = static_cast<std::int32_t>(std::clamp(std::lround(sw * scale), 1L, long{canvas_width}));
      const auto height = static_cast<std::int32_t>(std::clamp(std::lround(sh * scale), 1L, long{canvas_height}));
      place.left = (canvas_width - width) / 2;
      place.top = (canvas_height - height) / 2;
      place.width = width;
      place.height = height;
      place.scale_x = width / sw;
      place.scale_y = height / sh;
      place.offset_x = place.left;
      place.offset_y = place.top;
      break;
    }
  }
  return place;
}

}  // namespace quorlin
