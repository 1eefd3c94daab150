// Deflate (RFC 1951) blocks of Huffman codes and runs, written by hand.
//
// zlib at any level and libdeflate at its fastest level spend 0.26 to
// 0.84 s of processor time on the 36 MB of filtered rows of one 4000 x 3000
// picture, several times what decoding, compositing and encoding it as
// JPEG take together. Codes alone need two quick passes over the bytes (one
// to count them, one to write them): about 0.06 s for the same rows, with
// files as large as zlib's Huffman-only or run-length strategies make.
// bench/deflate_bench.cpp measures them all on the same rows.

#include "core/encode/deflate/huffman_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>
#include <utility>
#include <vector>

namespace quorlin {
namespace {

// Bytes a block: small enough for the codes to follow a picture's regions
// (a subject beside a scene), large enough that the code tables, about a
// hundred bytes, do not count.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// A stored block holds at most this many bytes.
constexpr std::size_t kStoredMost = 65535;
// Runs are looked for eight bytes at a time; shorter ones stay literals.
constexpr std::size_t kRunLeast = 8;
constexpr std::size_t kMatchMost = 258;

constexpr int kLiteralCodes = 286;  // 256 bytes, end of block, 29 lengths
constexpr int kEndOfBlock = 256;
constexpr int kMostCodeBits = 15;
constexpr int kMostLengthCodeBits = 7;

// The length codes 257..285: the shortest length each stands for and the
// extra bits that tell how much longer.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// A run's length as its length code and extra bits.
struct RunLength {
  std::uint16_t code = 0;
  std::uint8_t extra_bits = 0;
  std::uint16_t extra = 0;
};

constexpr std::array<RunLength, kMatchMost + 1> MakeRunLengths() {
  std::array<RunLength, kMatchMost + 1> table{};
  for (int length = 3; length <= static_cast<int>(kMatchMost); ++length) {
    int index = 28;
    while (kLengthBase[index] > length) --index;
    table[static_cast<std::size_t>(length)] = {static_cast<std::uint16_t>(257 + index),
                                               static_cast<std::uint8_t>(kLengthExtraBits[index]),
                                               static_cast<std::uint16_t>(length - kLengthBase[index])};
  }
  return table;
}
constexpr std::array<RunLength, kMatchMost + 1> kRunLengths = MakeRunLengths();

// Bits go out least significant first, as deflate packs them. Put adds at
// most 57 - count bits; Flush writes the whole bytes (eight bytes are
// always stored, so `out` needs eight bytes of room past the data).
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  void Put(std::uint64_t bits, int count) {
    bits_ |= bits << count_;
    count_ += count;
  }
  void Flush() {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &bits_, sizeof bits_);
    } else {
      for (int i = 0; i < 8; ++i) out_[i] = static_cast<std::uint8_t>(bits_ >> (8 * i));
    }
    out_ += count_ >> 3;
    bits_ >>= count_ & ~7;
    count_ &= 7;
  }
  // Pads with zero bits to the next byte boundary.
  void Align() {
    count_ = (count_ + 7) & ~7;
    Flush();
  }
  // Only on a byte boundary.
  void PutBytes(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return;  // `bytes` may be null then
    std::memcpy(out_, bytes, size);
    out_ += size;
  }
  std::uint8_t* position() const { return out_; }

 private:
  std::uint8_t* out_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

// Code lengths of at most `most_bits` for the symbols counted in `counts`
// (none for a symbol never seen). Huffman's construction, with ties taken
// by symbol so that the lengths depend only on the counts; when a length
// comes out too long, the counts are halved (none falls to zero) and the
// codes built again, which flattens the tree until it fits.
void CodeLengths(const std::uint32_t* counts, int symbols, int most_bits, std::uint8_t* lengths) {
  std::vector<std::uint64_t> weights(counts, counts + symbols);
  std::vector<int> parent(static_cast<std::size_t>(2 * symbols));
  using Node = std::pair<std::uint64_t, int>;  // weight, node
  for (;;) {
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (int s = 0; s < symbols; ++s)
      if (weights[static_cast<std::size_t>(s)] != 0) queue.push({weights[static_cast<std::size_t>(s)], s});
    std::fill(parent.begin(), parent.end(), -1);
    int next = symbols;
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[static_cast<std::size_t>(a.second)] = next;
      parent[static_cast<std::size_t>(b.second)] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int s = 0; s < symbols; ++s) {
      int depth = 0;
      if (weights[static_cast<std::size_t>(s)] != 0)
        for (int node = s; parent[static_cast<std::size_t>(node)] >= 0; node = parent[static_cast<std::size_t>(node)])
          ++depth;
      lengths[s] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= most_bits) return;
    for (std::uint64_t& weight : weights)
      if (weight != 0) weight = (weight + 1) / 2;
  }
}

// The canonical codes for the lengths, bit-reversed for BitWriter.
void CanonicalCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  int per_length[kMostCodeBits + 1] = {};
  for (int s = 0; s < symbols; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  int next[kMostCodeBits + 1] = {};
  for (int bits = 1, code = 0; bits <= kMostCodeBits; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    if (lengths[s] == 0) continue;
    unsigned code = static_cast<unsigned>(next[lengths[s]]++);
    unsigned reversed = 0;
    for (int bit = 0; bit < lengths[s]; ++bit, code >>= 1) reversed = (reversed << 1) | (code & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Walks a block's bytes as literals and runs: the first eight bytes are
// literals; after that, eight bytes that all repeat the byte before them
// start a run (a copy from one byte back) as long as the repeats go, up to
// 258; other bytes go as literals, eight at a time. Counting and writing
// walk the block the same way, so they see the same symbols.
template <typename Literal, typename Eight, typename Run>
void Walk(const std::uint8_t* bytes, std::size_t size, Literal literal, Eight eight, Run run) {
  std::size_t i = 0;
  for (; i < std::min(size, kRunLeast); ++i) literal(bytes[i]);
  while (i + kRunLeast <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    // The same eight bytes whatever the byte order.
    if (word == bytes[i - 1] * std::uint64_t{0x0101010101010101}) [[unlikely]] {
      std::size_t length = kRunLeast;
      const std::size_t most = std::min(kMatchMost, size - i);
      while (length < most && bytes[i + length] == bytes[i - 1]) ++length;
      run(length);
      i += length;
    } else {
      eight(bytes + i);
      i += kRunLeast;
    }
  }
  for (; i < size; ++i) literal(bytes[i]);
}

// The code-length codes that describe a block's code lengths: a length, or
// 16 (the last length again 3-6 times), 17 (3-10 zeros), 18 (11-138 zeros).
struct LengthSymbol {
  std::uint8_t symbol;
  std::uint8_t extra_bits;
  std::uint8_t extra;
};

std::vector<LengthSymbol> DescribeLengths(const std::uint8_t* lengths, int count) {
  std::vector<LengthSymbol> out;
  for (int i = 0; i < count;) {
    const std::uint8_t value = lengths[i];
    int repeats = 1;
    while (i + repeats < count && lengths[i + repeats] == value) ++repeats;
    i += repeats;
    if (value == 0) {
      while (repeats >= 11) {
        const int take = std::min(repeats, 138);
        out.push_back({18, 7, static_cast<std::uint8_t>(take - 11)});
        repeats -= take;
      }
      if (repeats >= 3) {
        out.push_back({17, 3, static_cast<std::uint8_t>(repeats - 3)});
        repeats = 0;
      }
    } else {
      out.push_back({value, 0, 0});
      --repeats;
      while (repeats >= 3) {
        const int take = std::min(repeats, 6);
        out.push_back({16, 2, static_cast<std::uint8_t>(take - 3)});
        repeats -= take;
      }
    }
    for (; repeats > 0; --repeats) out.push_back({value, 0, 0});
  }
  return out;
}

std::uint64_t StoredBits(std::size_t size) {
  const std::size_t blocks = std::max<std::size_t>(1, (size + kStoredMost - 1) / kStoredMost);
  // Each: three header bits, at most seven to the byte boundary, the length
  // and its complement.
  return blocks * (3 + 7 + 32) + std::uint64_t{8} * size;
}

void PutStored(BitWriter& out, const std::uint8_t* bytes, std::size_t size, bool final) {
  std::size_t done = 0;
  do {
    const std::size_t take = std::min(kStoredMost, size - done);
    out.Put(final && done + take == size ? 1 : 0, 1);
    out.Put(0, 2);  // stored
    out.Align();
    out.Put(take, 16);
    out.Put(~take & 0xFFFF, 16);
    out.Flush();
    out.PutBytes(bytes + done, take);
    done += take;
  } while (done < size);
}

// How often each literal and run-length symbol stands in the block.
void CountSymbols(const std::uint8_t* bytes, std::size_t size, std::uint32_t (&counts)[kLiteralCodes]) {
  // Four tables of counts, so that repeats of one byte do not wait on each
  // other's increments.
  std::uint32_t lanes[4][256] = {};
  Walk(
      bytes, size, [&](std::uint8_t byte) { ++counts[byte]; },
      [&](const std::uint8_t* eight) {
        for (int k = 0; k < 8; ++k) ++lanes[k & 3][eight[k]];
      },
      [&](std::size_t length) { ++counts[kRunLengths[length].code]; });
  for (int b = 0; b < 256; ++b) counts[b] += lanes[0][b] + lanes[1][b] + lanes[2][b] + lanes[3][b];
  counts[kEndOfBlock] = 1;
}

// A block's Huffman codes and the way its header describes them.
struct BlockCodes {
  std::uint8_t lengths[kLiteralCodes] = {};
  int literal_codes = kLiteralCodes;
  std::vector<LengthSymbol> described;
  std::uint8_t length_lengths[19] = {};
  std::uint16_t length_codes[19] = {};
  int sent_lengths = 19;
};

constexpr int kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

void PlanCodes(const std::uint32_t (&counts)[kLiteralCodes], BlockCodes& plan) {
  CodeLengths(counts, kLiteralCodes, kMostCodeBits, plan.lengths);
  while (plan.literal_codes > 257 && plan.lengths[plan.literal_codes - 1] == 0) --plan.literal_codes;
  // Two distance codes of one bit each (a complete code, which every
  // inflater takes); runs use the first, distance 1.
  std::uint8_t all_lengths[kLiteralCodes + 2];
  std::copy_n(plan.lengths, plan.literal_codes, all_lengths);
  all_lengths[plan.literal_codes] = 1;
  all_lengths[plan.literal_codes + 1] = 1;
  plan.described = DescribeLengths(all_lengths, plan.literal_codes + 2);

  std::uint32_t length_counts[19] = {};
  for (const LengthSymbol& s : plan.described) ++length_counts[s.symbol];
  // The code-length code must be complete, so it needs two symbols.
  if (std::count_if(std::begin(length_counts), std::end(length_counts), [](std::uint32_t n) { return n != 0; }) < 2)
    ++length_counts[length_counts[0] == 0 ? 0 : 1];
  CodeLengths(length_counts, 19, kMostLengthCodeBits, plan.length_lengths);
  CanonicalCodes(plan.length_lengths, 19, plan.length_codes);
  while (plan.sent_lengths > 4 && plan.length_lengths[kLengthOrder[plan.sent_lengths - 1]] == 0) --plan.sent_lengths;
}

// What the codes cost, header included, in bits.
std::uint64_t CodedBits(const BlockCodes& plan, const std::uint32_t (&counts)[kLiteralCodes]) {
  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(plan.sent_lengths);
  for (const LengthSymbol& s : plan.described) bits += plan.length_lengths[s.symbol] + s.extra_bits;
  for (int symbol = 0; symbol < plan.literal_codes; ++symbol)
    bits += std::uint64_t{counts[symbol]} * plan.lengths[symbol];
  // Each run adds its extra bits and one bit of distance code.
  for (int symbol = 257; symbol < plan.literal_codes; ++symbol)
    bits += std::uint64_t{counts[symbol]} * static_cast<std::uint64_t>(kLengthExtraBits[symbol - 257] + 1);
  return bits;
}

void PutHeader(BitWriter& out, const BlockCodes& plan, bool final) {
  out.Put(final ? 1 : 0, 1);
  out.Put(2, 2);  // dynamic Huffman codes
  out.Put(static_cast<std::uint64_t>(plan.literal_codes - 257), 5);
  out.Put(2 - 1, 5);
  out.Put(static_cast<std::uint64_t>(plan.sent_lengths - 4), 4);
  out.Flush();
  for (int i = 0; i < plan.sent_lengths; ++i) {
    out.Put(plan.length_lengths[kLengthOrder[i]], 3);
    out.Flush();
  }
  for (const LengthSymbol& s : plan.described) {
    out.Put(plan.length_codes[s.symbol], plan.length_lengths[s.symbol]);
    out.Put(s.extra, s.extra_bits);
    out.Flush();
  }
}

void PutCodedBytes(BitWriter& out, const std::uint8_t* bytes, std::size_t size, const std::uint8_t (&lengths)[kLiteralCodes]) {
  std::uint16_t codes[kLiteralCodes] = {};
  CanonicalCodes(lengths, kLiteralCodes, codes);
  // Each byte's code and length in one entry: the length above bit 16.
  std::uint32_t byte_codes[256];
  for (int b = 0; b < 256; ++b) byte_codes[b] = codes[b] | std::uint32_t{lengths[b]} << 16;
  // The codes go through a writer of this frame's own: stores through the
  // output's byte pointer could otherwise change the caller's writer, as far
  // as the compiler knows, which would keep it in memory, not in registers.
  BitWriter writer = out;
  const auto put_byte = [&writer, &byte_codes](std::uint8_t byte) {
    writer.Put(byte_codes[byte] & 0xFFFF, static_cast<int>(byte_codes[byte] >> 16));
  };
  Walk(
      bytes, size,
      [&](std::uint8_t byte) {
        put_byte(byte);
        writer.Flush();
      },
      // Three codes of at most 15 bits fit between flushes.
      [&](const std::uint8_t* eight) {
        put_byte(eight[0]), put_byte(eight[1]), put_byte(eight[2]);
        writer.Flush();
        put_byte(eight[3]), put_byte(eight[4]), put_byte(eight[5]);
        writer.Flush();
        put_byte(eight[6]), put_byte(eight[7]);
        writer.Flush();
      },
      [&](std::size_t length) {
        const RunLength& run = kRunLengths[length];
        writer.Put(codes[run.code], lengths[run.code]);
        writer.Put(run.extra, run.extra_bits);
        writer.Put(0, 1);  // distance code 0: one byte back
        writer.Flush();
      });
  writer.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  writer.Flush();
  out = writer;
}

// One block with codes of its own, or stored when they would not make it
// smaller.
void PutBlock(BitWriter& out, const std::uint8_t* bytes, std::size_t size, bool final) {
  std::uint32_t counts[kLiteralCodes] = {};
  CountSymbols(bytes, size, counts);
  BlockCodes plan;
  PlanCodes(counts, plan);
  if (CodedBits(plan, counts) >= StoredBits(size)) {
    PutStored(out, bytes, size, final);
    return;
  }
  PutHeader(out, plan, final);
  PutCodedBytes(out, bytes, size, plan.lengths);
}

}  // namespace

std::size_t HuffmanDeflateBound(std::size_t size) {
  // Every block costs at most what storing it costs; then the empty stored
  // block or the final padding, and the eight bytes BitWriter may store
  // past the end.
  const std::size_t blocks = size / kBlockBytes + 1;
  return size + 6 * (size / kStoredMost + blocks + 1) + 16;
}

std::size_t HuffmanDeflate(std::span<const std::uint8_t> bytes, bool last, std::uint8_t* out) {
  BitWriter writer(out);
  std::size_t done = 0;
  do {
    const std::size_t take = std::min(kBlockBytes, bytes.size() - done);
    const bool final = last && done + take == bytes.size();
    if (take == 0) {
      PutStored(writer, bytes.data(), 0, final);
    } else {
      PutBlock(writer, bytes.data() + done, take, final);
    }
    done += take;
  } while (done < bytes.size());
  if (!last) PutStored(writer, bytes.data(), 0, false);
  writer.Align();
  return static_cast<std::size_t>(writer.position() - out);
}

}  // namespace quorlin
