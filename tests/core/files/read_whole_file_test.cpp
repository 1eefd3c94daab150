#include "core/files/read_whole_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::Bytes;
using testing::TempFolder;
using testing::WriteFile;

TEST(ReadWholeFile, ReadsEveryByteOfARegularFile) {
  TempFolder folder;
  std::vector<std::uint8_t> bytes(70000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  WriteFile(folder.File("picture.bmp"), bytes);

  const std::optional<ByteArray> read = ReadWholeFile(folder.File("picture.bmp"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes(), bytes);
}

// A Chinese name, and one that GBK cannot spell (an emoji beyond the basic
// plane): any name the file system holds must load, whatever the code page.
TEST(ReadWholeFile, ReadsFilesWithAnyName) {
  TempFolder folder;
  for (const std::string name : {"画板 图片.bmp", "naïve ☃ \xF0\x9F\x98\x80.bmp"}) {
    WriteFile(folder.File(name), Bytes("BM-picture"));
    const std::optional<ByteArray> read = ReadWholeFile(folder.File(name));
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->bytes(), Bytes("BM-picture"));
  }
}

#ifdef _WIN32
// Names arrive as UTF-8; bytes that are no UTF-8 could only be guessed at,
// and a guess could open another file.
TEST(ReadWholeFile, RefusesANameThatIsNoUtf8) {
  TempFolder folder;
  EXPECT_FALSE(ReadWholeFile(folder.File("caf\xE9.bmp")).has_value());
}
#else
// Linux names are bytes: one that is no valid UTF-8 at all (Latin-1 "é")
// is just as good a name.
TEST(ReadWholeFile, TakesNamesAsTheSystemsBytes) {
  TempFolder folder;
  WriteFile(folder.File("caf\xE9.bmp"), Bytes("BM-picture"));
  const std::optional<ByteArray> read = ReadWholeFile(folder.File("caf\xE9.bmp"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes(), Bytes("BM-picture"));
}
#endif

TEST(ReadWholeFile, ResolvesRelativeNamesInTheWorkingDirectory) {
  TempFolder folder;
  WriteFile(folder.File("here.bin"), Bytes("abc"));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::optional<ByteArray> read = ReadWholeFile("here.bin");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes(), Bytes("abc"));
}

TEST(ReadWholeFile, GivesNoneForWhatIsNoReadableFile) {
  TempFolder folder;
  WriteFile(folder.File("empty.bmp"), std::vector<std::uint8_t>{});
  std::filesystem::create_directory(folder.File("folder.bmp"));
  const std::string cases[] = {
      "",
      folder.File("missing.bmp"),
      folder.File("empty.bmp"),
      folder.File("folder.bmp"),
      folder.File("empty.bmp") + std::string(1, '\0') + "x",  // no NUL inside a name
#ifdef _WIN32
      "NUL",
      "CON",
      "\\\\.\\NUL",
#else
      "/dev/null",
#endif
      // Several dropped files: the text is not one name.
      folder.File("empty.bmp") + "\r\n" + folder.File("empty.bmp") + "\r\n",
  };
  for (const std::string& path : cases) EXPECT_FALSE(ReadWholeFile(path).has_value()) << path;
}

#ifdef _WIN32
// A file still being written elsewhere (a photo being copied in, say) is
// half a picture: it gives none. Others that only read do not stop us.
TEST(ReadWholeFile, GivesNoneForAFileHeldOpenForWritingElsewhere) {
  TempFolder folder;
  const std::string path = folder.File("half.bmp");
  WriteFile(path, Bytes("BM-half-a-picture"));
  const std::wstring wide = testing::PathOf(path).wstring();
  struct Holder {
    DWORD access, share;
    bool readable;
  };
  for (const Holder holder : {Holder{GENERIC_WRITE, FILE_SHARE_READ, false},
                              Holder{GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
                              Holder{GENERIC_READ, FILE_SHARE_READ, true}}) {
    HANDLE held = ::CreateFileW(wide.c_str(), holder.access, holder.share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::optional<ByteArray> read = ReadWholeFile(path);
    ::CloseHandle(held);
    EXPECT_EQ(read.has_value(), holder.readable) << "access " << holder.access << " share " << holder.share;
  }
  // Once the writer is done, the file reads.
  EXPECT_TRUE(ReadWholeFile(path).has_value());
}

// A named pipe whose server never writes would keep a reader waiting; a
// drop of one must not hang the window. Should the read ever block, closing
// the server's end here releases it, so the test fails instead of hanging.
TEST(ReadWholeFile, ReturnsAtOnceForAPipe) {
  const std::wstring name = L"\\\\.\\pipe\\quorlin-read-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string path(name.begin(), name.end());  // ASCII only

  auto read = std::async(std::launch::async, [&] { return ReadWholeFile(path); });
  const bool returned = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  ::CloseHandle(server);
  EXPECT_TRUE(returned) << "ReadWholeFile waited for the pipe";
  EXPECT_FALSE(read.get().has_value());
}
#else
// Opening a FIFO for reading waits for a writer unless told not to; a drop
// of one must not hang the window. Should the read ever block, opening the
// FIFO for writing here releases it, so the test fails instead of hanging.
TEST(ReadWholeFile, ReturnsAtOnceForAFifoWithoutWriter) {
  TempFolder folder;
  const std::string fifo = folder.File("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  auto read = std::async(std::launch::async, [&] { return ReadWholeFile(fifo); });
  const bool returned = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!returned) {
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ::close(writer);
  }
  EXPECT_TRUE(returned) << "ReadWholeFile waited for a writer";
  EXPECT_FALSE(read.get().has_value());
}
#endif

}  // namespace
}  // namespace quorlin
