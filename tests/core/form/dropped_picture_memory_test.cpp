// Dropping files that need more memory than is left: the drop gives no
// picture and the program carries on. Each case runs in a child process
// whose address space may grow only a little beyond what it already uses,
// so that the large allocations fail for real.

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/form/load_dropped_picture.h"
#include "core/panel/draw_panel.h"
#include "core/picture/decoder.h"
#include "tests/core/temp_folder.h"

// AddressSanitizer reserves terabytes of address space for its shadow
// memory and cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_ADDRESS_SANITIZER 1
#endif
#endif

namespace quorlin {
namespace {

using quorlin::testing::TempFolder;

constexpr ColourValue kWhite = 0xFFFFFF;

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

// A valid 1-bit grey PNG of width x height, all black. The image data is
// stored without compression, so the file is as large as its rows and the
// decoder cannot take it for a small file that merely claims a huge size.
void WriteBlackPng(const std::string& path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& data) {
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  };
  std::vector<std::uint8_t> header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1-bit grey, no interlace
  chunk("IHDR", header);

  // Each row: filter byte 0, then width bits of 0.
  const std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * (1 + (width + 7) / 8), 0);
  std::vector<std::uint8_t> data(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(data.size());
  ASSERT_EQ(compress2(data.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_NO_COMPRESSION), Z_OK);
  data.resize(size);
  chunk("IDAT", data);
  chunk("IEND", {});
  quorlin::testing::WriteFile(path, out);
}

// A file of `size` bytes that are all 0 and take no room on disk.
void WriteSparseFile(const std::string& path, off_t size) {
  std::ofstream{path};
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// Lets the address space grow by `headroom` bytes beyond its present size.
bool LimitAddressSpace(std::size_t headroom) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) != 0) continue;
    const rlim_t in_use = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    const rlimit limit{in_use + headroom, in_use + headroom};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  return false;
}

// The overlay panel with something drawn on it, so that a drop that does
// nothing at all would show.
DrawPanel DrawnOnPanel() {
  DrawPanel panel(112, 104, kWhite, BackgroundMode::kFit, ByteArray());
  Picture dot{.width = 1, .height = 1, .form = PixelForm::kOpaque24, .pixels = {10, 20, 30}};
  panel.DrawPicture(dot, 5, 5);
  return panel;
}

class DroppedPictureMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef QUORLIN_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
  }

  TempFolder folder_;
};

// Exits with 0 when the drop of `path` under the limit leaves the panel
// cleared; an uncaught std::bad_alloc ends the child with SIGABRT instead.
void DropUnderLimitAndExit(const std::string& path) {
  DrawPanel panel = DrawnOnPanel();
  const DrawPanel cleared(112, 104, kWhite, BackgroundMode::kFit, ByteArray());
  if (!LimitAddressSpace(std::size_t{256} << 20)) std::_Exit(2);
  LoadDroppedPicture(panel, path);
  const bool panel_cleared =
      std::equal(panel.content().begin(), panel.content().end(), cleared.content().begin(), cleared.content().end());
  std::_Exit(panel_cleared ? 0 : 1);
}

TEST_F(DroppedPictureMemoryTest, APngLargerThanTheMemoryLeftIsNoPictureButItsDropShowsItsCorner) {
  // The same writer's small picture decodes, so the large one is valid too.
  const std::string small = folder_.File("small.png");
  WriteBlackPng(small, 16, 16);
  const std::optional<Picture> decoded = DecodePicture(quorlin::testing::ReadFile(small));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->width, 16);

  // 16000 x 16000 pixels of four bytes: about 1 GB, in a 32 MB file.
  const std::string large = folder_.File("large.png");
  WriteBlackPng(large, 16000, 16000);
  // Decoded whole, as a background picture would be, it does not fit.
  EXPECT_EXIT(
      {
        const std::vector<std::uint8_t> bytes = quorlin::testing::ReadFile(large);
        if (!LimitAddressSpace(std::size_t{256} << 20)) std::_Exit(2);
        std::_Exit(DecodePicture(bytes).has_value() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // A drop decodes only the corner the panel shows, which fits easily.
  EXPECT_EXIT(
      {
        DrawPanel panel = DrawnOnPanel();
        DrawPanel expected(112, 104, kWhite, BackgroundMode::kFit, ByteArray());
        expected.DrawPicture(Picture{.width = 112,
                                     .height = 104,
                                     .form = PixelForm::kOpaque24,
                                     .pixels = PixelBytes(112 * 104 * 3, 0)},
                             0, 0);
        if (!LimitAddressSpace(std::size_t{256} << 20)) std::_Exit(2);
        LoadDroppedPicture(panel, large);
        std::_Exit(std::ranges::equal(panel.content(), expected.content()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DroppedPictureMemoryTest, AFileLargerThanTheMemoryLeftIsNoPicture) {
  const std::string file = folder_.File("large.bin");
  WriteSparseFile(file, 900'000'000);
  EXPECT_EXIT(DropUnderLimitAndExit(file), ::testing::ExitedWithCode(0), "");
}

TEST_F(DroppedPictureMemoryTest, ASnapshotBeyondTheMemoryLeftIsEmpty) {
  EXPECT_EXIT(
      {
        // 48 MB of content; its snapshot needs as much again.
        const DrawPanel panel(4000, 4000, kWhite, BackgroundMode::kFit, ByteArray());
        if (!LimitAddressSpace(std::size_t{16} << 20)) std::_Exit(2);
        std::_Exit(panel.TakeSnapshot().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorlin
