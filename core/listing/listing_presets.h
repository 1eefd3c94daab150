#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorlin {

// The main pictures marketplaces ask for, as one table that every front-end
// shows and takes its settings from. The figures are the marketplaces'
// published guides for main pictures (2026).
struct ListingPreset {
  std::string_view name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  int fill_percent = 85;
  // Every marketplace asks for a plain white background, (255, 255, 255).
  bool white = true;
  // The file's size limit in bytes; none where no marketplace it serves
  // sets one that a picture of this size could reach.
  std::optional<std::uint64_t> max_bytes;
  // Whom it serves and why, in English.
  std::string_view serves;
};

std::span<const ListingPreset> ListingPresets();

// The preset of that name; null for any other name.
const ListingPreset* FindListingPreset(std::string_view name);

}  // namespace quorlin
