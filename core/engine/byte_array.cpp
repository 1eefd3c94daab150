/*
 * Raises the run-time errors that ByteArray's position check uses for positions below 1 and past
 * the end.
 */
#include "core/engine/byte_array.h"

namespace quorlin {

void ByteArray::ThrowBelowOne() {
  throw RuntimeError(kErrorIndexBelowOne, kMessageIndexBelowOne);
}

void ByteArray::ThrowBeyondLength() {
  throw RuntimeError(kErrorIndexBeyondLength, kMessageIndexBeyondLength);
}

}  // namespace quorlin
