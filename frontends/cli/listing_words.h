#pragma once

#include <cstdint>
#include <string>

#include "core/listing/listing_check.h"

namespace quorlin::cli {

// The presets as --list-presets prints them: a line each with its name,
// canvas, fill, background and size limit, and under it whom it serves.
std::string PresetTable();

// A size in bytes as the user gave it: "2M" for 2,000,000, "500K", or the
// bytes.
std::string SizeText(std::uint64_t bytes);

// The line --check and --check-only print for one picture: its path, "ok"
// or "fails", and what was found, the failed rules first.
std::string CheckLine(const std::string& path, const ListingCheck& check, const ListingRules& rules);

}  // namespace quorlin::cli
