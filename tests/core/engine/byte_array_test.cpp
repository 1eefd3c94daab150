/*
 * Checks that ByteArray reads and writes bytes at positions counted from one, and that positions
 * outside the array raise runtime errors.
 */
#include "core/engine/byte_array.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorlin {
namespace {

using testing::ExpectRuntimeError;

TEST(ByteArray, AddressesBytesFromOne) {
  ByteArray bytes(std::vector<std::uint8_t>{10, 20, 30});
  EXPECT_EQ(bytes.At(1), 10);
  EXPECT_EQ(bytes.At(3), 30);
  bytes.Set(2, 99);
  EXPECT_EQ(bytes.bytes(), (std::vector<std::uint8_t>{10, 99, 30}));
}

TEST(ByteArray, PositionsOutsideRaiseTheirErrors) {
  ByteArray bytes(3);
  // Positions below one raise error 4, and positions past the last byte raise error 1, even on an
  // empty array.
  ExpectRuntimeError(4, [&] { bytes.At(0); });
  ExpectRuntimeError(4, [&] { bytes.Set(-7, 1); });
  ExpectRuntimeError(1, [&] { bytes.At(4); });
  ExpectRuntimeError(1, [&] { bytes.Set(4, 1); });
  ExpectRuntimeError(1, [] { ByteArray().At(1); });
}

}  // namespace
}  // namespace quorlin
