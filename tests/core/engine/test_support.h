#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/engine/byte_array.h"
#include "core/engine/panel_snapshot.h"

namespace quorlin::testing {

// A width x height snapshot of one colour.
inline ByteArray SolidSnapshot(int width, int height, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return MakePanelSnapshot(width, height, rgb);
}

// Runs `body` and expects it to raise the run-time error with `code`.
template <typename Body>
void ExpectRuntimeError(int code, Body&& body) {
  try {
    body();
    ADD_FAILURE() << "no run-time error raised";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), code) << error.message();
    EXPECT_EQ(error.message(), code == 1 ? kMessageIndexBeyondLength : kMessageIndexBelowOne);
  }
}

}  // namespace quorlin::testing
