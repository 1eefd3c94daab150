#pragma once

#include <new>
#include <optional>

namespace quorlin {

// Runs `body`, which gives an optional result, and turns running out of
// memory on the way into no result: a picture too large for the memory
// left costs the user that one picture, never the program.
template <typename Body>
auto NoResultOnOutOfMemory(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quorlin
