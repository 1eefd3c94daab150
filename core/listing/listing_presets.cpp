/*
 * Holds a fixed table of main-picture presets, each a canvas size, fill percent, white background
 * flag and optional byte limit. It looks presets up by name.
 */
#include "core/listing/listing_presets.h"

#include <array>

namespace quorlin {
namespace {

// Sizes are decimal (a megabyte is 1,000,000 bytes): where a guide means
// 2^20, the decimal limit is the stricter one and still holds.
constexpr std::uint64_t kMegabyte = 1000 * 1000;

// FindListingPreset returns the first entry whose name matches.
constexpr std::array kPresets = {
    ListingPreset{"square-800", 800, 800, 80, true, 2 * kMegabyte,
                  "Shopee, TikTok Shop, Temu: 800 x 800 or more, 1:1, the product 60-85 % and not touching the "
                  "edges, 2-5 MB at most"},
    ListingPreset{"square-1000", 1000, 1000, 85, true, std::nullopt,
                  "Amazon: pure white, the product 85 % or more, 1000 px or more on the longest side turns zoom on"},
    ListingPreset{"square-1600", 1600, 1600, 85, true, std::nullopt,
                  "eBay (1600 recommended, the product 80-90 %), Amazon with room to zoom, Google Merchant Center "
                  "(1500 x 1500 recommended, 75-90 %)"},
    ListingPreset{"square-2200", 2200, 2200, 85, true, 5 * kMegabyte,
                  "Walmart: seamless white, 1:1, 2200 x 2200 recommended (1500 or more for zoom), 5 MB at most"},
    ListingPreset{"portrait-3x4", 1200, 1600, 80, true, 2 * kMegabyte,
                  "Temu's 3:4 main picture, 800 px or more across, the product 60-85 %, 2-5 MB at most"},
};

}  // namespace

// The span views the static table, so its entries stay valid for the whole program.
std::span<const ListingPreset> ListingPresets() { return kPresets; }

// Scans the five entries with an exact, case-sensitive comparison; returns null when none matches.
const ListingPreset* FindListingPreset(std::string_view name) {
  for (const ListingPreset& preset : kPresets)
    if (preset.name == name) return &preset;
  return nullptr;
}

}  // namespace quorlin
