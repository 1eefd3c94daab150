#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorlin {

// A deflate writer that looks for no matches but runs of one byte repeated:
// every block gets Huffman codes of its own for its bytes, and a byte
// repeated at least eight times over becomes one copy of the byte before
// it. Filtered photographs gain almost nothing from longer matches (zlib's
// level 1 makes them 5 % smaller in fifteen times the time), and masks and
// flat areas, whose filtered rows are mostly long runs of zeros, still
// shrink to a small part of their size. A block that its codes would not
// make smaller is stored as it is, so noise costs a few bytes a block.
//
// The output is raw deflate data (no zlib header or checksum) and depends
// only on the input bytes.

// The most bytes HuffmanDeflate writes for `size` input bytes.
std::size_t HuffmanDeflateBound(std::size_t size);

// Deflates `bytes` as one part of a stream into `out`, which must hold
// HuffmanDeflateBound(bytes.size()) bytes, and returns how many it wrote.
// The part of a stream that is `last` ends with the final block; any other
// part ends with an empty stored block on a byte boundary, so that parts
// deflated on their own (on several threads) laid end to end are one
// stream. No part refers back to the bytes of the part before it.
std::size_t HuffmanDeflate(std::span<const std::uint8_t> bytes, bool last, std::uint8_t* out);

}  // namespace quorlin
