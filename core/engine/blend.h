#pragma once

#include <functional>

#include "core/engine/byte_array.h"

namespace quorlin {

// Called before every byte the blend produces, so the window can dispatch
// its pending events while a blend runs.
using EventPump = std::function<void()>;

// Lays `overlay` over `base` through `mask`, byte by byte from position 55 to
// the base's end: mask 0 keeps the base byte, 255 takes the overlay byte, and
// anything between mixes them by three truncating steps toward the overlay.
// The result has the base's length and header.
//
// Raises run-time error 1 when the mask or the overlay is shorter than the
// base, at the first position past its end.
ByteArray BlendByMask(const ByteArray& base, const ByteArray& overlay, const ByteArray& mask,
                      const EventPump& pump);

}  // namespace quorlin
