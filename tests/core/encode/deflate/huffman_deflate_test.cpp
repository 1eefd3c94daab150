#include "core/encode/deflate/huffman_deflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parts deflated one by one and laid end to end, inflated again by
// zlib: the bytes must come back whole, and the output must stay within
// the bound it promised.
Bytes RoundTrip(const std::vector<Bytes>& parts) {
  Bytes stream;
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Bytes out(HuffmanDeflateBound(parts[i].size()));
    const std::size_t written = HuffmanDeflate(parts[i], i + 1 == parts.size(), out.data());
    // The writer may store up to eight bytes past what it reports.
    EXPECT_LE(written + 8, out.size());
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    total += parts[i].size();
  }
  z_stream inflater{};
  EXPECT_EQ(inflateInit2(&inflater, -15), Z_OK);
  Bytes back(total + 1);
  inflater.next_in = stream.data();
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = back.data();
  inflater.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
  // The final block ends the stream exactly: nothing after it is left over.
  EXPECT_EQ(inflater.avail_in, 0u);
  back.resize(inflater.total_out);
  inflateEnd(&inflater);
  return back;
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
  testing::Noise noise(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(noise.Byte());
  return bytes;
}

// Byte counts that grow like Fibonacci numbers give a Huffman tree deeper
// than deflate's 15 bits, so the lengths must be limited.
Bytes SkewedCounts() {
  Bytes bytes;
  std::size_t a = 1, b = 1;
  for (int symbol = 0; symbol < 26; ++symbol) {
    for (std::size_t i = 0; i < a; ++i) bytes.push_back(static_cast<std::uint8_t>(symbol));
    const std::size_t next = a + b;
    a = b, b = next;
  }
  // Shuffled, so that few runs form and the counts stay as they are.
  testing::Noise noise(5);
  for (std::size_t i = bytes.size() - 1; i > 0; --i) {
    const std::size_t j = (static_cast<std::size_t>(noise.Byte()) << 16 | noise.Byte() << 8 | noise.Byte()) % (i + 1);
    std::swap(bytes[i], bytes[j]);
  }
  return bytes;
}

// Runs of every length around the ones deflate's length codes change at,
// and runs longer than one copy (258) may be.
Bytes Runs() {
  Bytes bytes = {1, 2, 3};
  for (std::size_t length : {7u, 8u, 9u, 10u, 11u, 18u, 19u, 130u, 257u, 258u, 259u, 1000u, 70000u}) {
    bytes.push_back(static_cast<std::uint8_t>(length * 7));
    bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(length));
  }
  return bytes;
}

TEST(HuffmanDeflate, InflatesBackToTheSameBytes) {
  const Bytes photo_like = [] {
    // Mostly small differences, as filtered photographs are, over more than
    // one block of a megabyte, with flat stretches.
    Bytes bytes = Noise(2'500'000, 7);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i / 50'000) % 5 == 0 ? 0 : bytes[i] % 5;
    return bytes;
  }();
  const std::vector<std::pair<std::string, std::vector<Bytes>>> cases = {
      {"nothing", {Bytes{}}},
      {"one byte", {Bytes{42}}},
      {"eight bytes, then a run", {Bytes(300, 9)}},
      {"zeros across blocks", {Bytes(3'000'000, 0)}},
      {"noise (stored)", {Noise(200'000, 1)}},
      {"skewed counts", {SkewedCounts()}},
      {"runs", {Runs()}},
      {"photo-like", {photo_like}},
      {"parts laid end to end", {Noise(70'000, 2), Bytes(5, 0), Bytes{}, Runs(), photo_like}},
  };
  for (const auto& [name, parts] : cases) {
    SCOPED_TRACE(name);
    Bytes whole;
    for (const Bytes& part : parts) whole.insert(whole.end(), part.begin(), part.end());
    EXPECT_EQ(RoundTrip(parts), whole);
  }
}

TEST(HuffmanDeflate, ShrinksRunsAndSmallDifferencesButNotNoise) {
  const auto deflated = [](const Bytes& bytes) {
    Bytes out(HuffmanDeflateBound(bytes.size()));
    return HuffmanDeflate(bytes, true, out.data());
  };
  // A mask's rows: zeros, whole blocks of them.
  EXPECT_LT(deflated(Bytes(1'000'000, 0)), 20'000u);
  // Four values in equal numbers: two bits each, three for two of them
  // since the end-of-block code needs a place too.
  Bytes four = Noise(1'000'000, 3);
  for (auto& b : four) b %= 4;
  EXPECT_LT(deflated(four), 290'000u);
  // Noise is stored: a few bytes a block of 65535 bytes more.
  EXPECT_LE(deflated(Noise(1'000'000, 4)), 1'000'000u + 16 * 5 + 1);
}

}  // namespace
}  // namespace quorlin
