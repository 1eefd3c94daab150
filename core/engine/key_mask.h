#pragma once

#include <string_view>

#include "core/engine/byte_array.h"
#include "core/engine/conversions.h"

namespace quorlin {

// Marks the backdrop of an overlay snapshot: every pixel of a grid of
// width x height pixels (rows laid out as a snapshot of that width) whose
// red, green and blue each differ from the key colour's by less than the
// tolerance becomes black, every other pixel white. Bytes outside the grid
// (header, row padding, anything after it) keep the overlay's values.
//
// Raises run-time error 1 when the grid reaches past the overlay's end.
ByteArray BuildKeyMask(const ByteArray& overlay, std::string_view tolerance_text_gbk,
                       ColourValue key_colour, std::int32_t width, std::int32_t height);

}  // namespace quorlin
