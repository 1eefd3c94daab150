#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlin {

// How the scene is laid out on the subject's canvas.
enum class FitMode {
  kCover,    // scaled by one factor to cover the canvas, centred, the overflow cropped
  kContain,  // scaled by one factor to fit inside, centred, the rest white
  kStretch,  // scaled to the canvas, each side by its own factor
  kTile,     // at its own size, repeated from the top-left corner, as the base panel shows it
};

// "cover", "contain", "stretch" or "tile".
std::optional<FitMode> FitModeFromName(std::string_view name);

// Where the scene lands: canvas point = scene point * scale + offset, and
// the scene covers the canvas rectangle (left, top, width, height); the rest
// of the canvas (only with kContain) is filled white.
struct ScenePlacement {
  double scale_x = 1;
  double scale_y = 1;
  double offset_x = 0;
  double offset_y = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool repeat = false;  // kTile: copies beside and below one another
};

// The placement of a scene_width x scene_height scene on a canvas of
// canvas_width x canvas_height (all sides at least 1).
//
// kContain rounds the scaled size to whole pixels (at least 1) and puts it
// at ((canvas - size) / 2) rounded down, so its edges fall on pixel edges;
// kCover keeps the exact factor and centres the overflow, half on each side.
ScenePlacement PlaceScene(std::int32_t canvas_width, std::int32_t canvas_height, std::int32_t scene_width,
                          std::int32_t scene_height, FitMode mode);

}  // namespace quorlin
