#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/failure/failure.h"
#include "core/listing/main_picture.h"

namespace quorlin {

// The rules a main picture is held to, and the check of a written file
// against them: the same check for a picture Quorlin has just made and for
// one made elsewhere.

struct ListingRules {
  std::int32_t width = 1600;
  std::int32_t height = 1600;
  int fill_percent = 85;
  // The background the product is measured against, blue, green, red; none
  // for a scene, whose pixels cannot tell product from background.
  std::optional<std::array<std::uint8_t, 3>> background = std::array<std::uint8_t, 3>{255, 255, 255};
  std::optional<std::uint64_t> max_bytes;
};

// How far the measured fill may lie from the rules': a percentage point,
// and never less than kFillTolerancePixels of the canvas's shorter side,
// as an outline's anti-aliasing and JPEG's blocks move measured bounds by a
// pixel or two on each side (which a percentage point covers from 400
// pixels up).
inline constexpr double kFillTolerance = 1.0;
inline constexpr double kFillTolerancePixels = 4.0;

// The ring along the picture's edge that must be exactly white on a white
// background: a hundredth of the shorter side, at least a pixel.
std::int32_t EdgeRingWidth(std::int32_t width, std::int32_t height);

// What making a picture knew that its pixels cannot show.
struct MadeFacts {
  // The product touched the photo's own edge.
  bool touches_frame = false;
  // Where the product was laid, for the fill when the pixels cannot tell
  // the product's bounds (over a scene, or with its shadow laid under it:
  // a shadow on white looks like any grey product).
  std::optional<ProductPlacement> placement;
};

struct ListingCheck {
  // Set when the file is no picture that can be read whole; nothing else
  // was checked then.
  Failure failure;
  std::uint64_t bytes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // On a white background: the pixels of the edge ring (EdgeRingWidth) that
  // do not decode to exactly 255, 255, 255. None when not checked.
  std::optional<std::int64_t> ring_off_white;
  // The product's fill in percent: of the side that limits it, measured
  // from the pixels (what stands off the background, as FindSubjectShape
  // finds a shape) or taken from where it was laid. None when no product
  // stands off the background.
  std::optional<double> fill_percent;
  bool fill_as_laid = false;
  // The product reaches the picture's edge although the fill leaves room.
  bool touches_edge = false;
  // The product touched the photo's edge (only known when made here).
  bool cut_by_photo = false;

  bool size_ok(const ListingRules& rules) const { return width == rules.width && height == rules.height; }
  bool ring_ok() const { return !ring_off_white || *ring_off_white == 0; }
  bool fill_ok(const ListingRules& rules) const;
  bool bytes_ok(const ListingRules& rules) const { return !rules.max_bytes || bytes <= *rules.max_bytes; }
  bool passed(const ListingRules& rules) const;
};

// Decodes `file` and checks it against `rules`; `made` holds what the
// making knew, null for a picture made elsewhere.
ListingCheck CheckListingPicture(std::span<const std::uint8_t> file, const ListingRules& rules,
                                 const MadeFacts* made = nullptr);

}  // namespace quorlin
