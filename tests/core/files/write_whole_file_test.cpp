#include "core/files/write_whole_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files/read_whole_file.h"
#ifndef _WIN32
#include "core/files/temporary_file_posix.h"
#endif
#include "core/form/failure_text.h"
#include "tests/core/temp_folder.h"

#ifdef _WIN32
#include "core/files/windows_text.h"
#endif

namespace quorlin {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Bytes;
using testing::IsReadOnly;
using testing::MarkReadOnly;
using testing::PathOf;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST(WriteWholeFile, WritesFilesWithAnyName) {
  TempFolder folder;
  for (const std::string name : {"画板 1.jpg", "naïve ☃ \xF0\x9F\x98\x80.jpg"}) {
    const WriteResult result = WriteWholeFile(folder.File(name), Bytes("BM new"));
    ASSERT_TRUE(result.ok) << name << ": " << FailureText(result.failure);
    EXPECT_EQ(ReadFile(folder.File(name)), Bytes("BM new")) << name;
  }
  EXPECT_THAT(folder.Names(), ElementsAre("naïve ☃ \xF0\x9F\x98\x80.jpg", "画板 1.jpg"));
}

// Deep in a folder tree a name grows past the 260 characters that the
// old Windows file functions stop at; saving and loading must still work.
TEST(WriteWholeFile, WritesAndReadsBackAFileWithAVeryLongPath) {
  TempFolder folder;
  std::string path = folder.File("");
  for (int level = 0; level < 5; ++level) {
    path += std::string(60, static_cast<char>('a' + level));
#ifdef _WIN32
    const std::wstring wide = L"\\\\?\\" + std::filesystem::absolute(PathOf(path)).make_preferred().wstring();
    ASSERT_TRUE(::CreateDirectoryW(wide.c_str(), nullptr)) << path;
#else
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
#endif
    path += "/";
  }
  path += "1.jpg";
  ASSERT_GT(path.size(), 300u);

  const WriteResult result = WriteWholeFile(path, Bytes("BM deep"));
  ASSERT_TRUE(result.ok) << FailureText(result.failure);
  const std::optional<ByteArray> read = ReadWholeFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes(), Bytes("BM deep"));
}

TEST(WriteWholeFile, WritesAnEmptyArrayAsAnEmptyFile) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), Bytes("old"));
  ASSERT_TRUE(WriteWholeFile(folder.File("1.jpg"), {}).ok);
  EXPECT_TRUE(ReadFile(folder.File("1.jpg")).empty());
}

// Replacing a file needs only the folder's permission (and root passes
// every access check on Linux): the read-only mark must be honoured all the
// same.
TEST(WriteWholeFile, LeavesAReadOnlyFileAsItWas) {
  TempFolder folder;
  WriteFile(folder.File("3.jpg"), Bytes("keep me"));
  MarkReadOnly(folder.File("3.jpg"));

  const WriteResult result = WriteWholeFile(folder.File("3.jpg"), Bytes("BM new"));
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(FailureText(result.failure), HasSubstr("只读"));
  EXPECT_EQ(ReadFile(folder.File("3.jpg")), Bytes("keep me"));
  EXPECT_TRUE(IsReadOnly(folder.File("3.jpg")));
  EXPECT_THAT(folder.Names(), ElementsAre("3.jpg"));
}

TEST(WriteWholeFile, ResolvesRelativeNamesInTheWorkingDirectory) {
  TempFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const WriteResult result = WriteWholeFile("4.jpg", Bytes("BM"));
  std::filesystem::current_path(previous);
  ASSERT_TRUE(result.ok) << FailureText(result.failure);
  EXPECT_EQ(ReadFile(folder.File("4.jpg")), Bytes("BM"));
}

// The check before a batch: a folder is fit for new files, or why not;
// checking leaves nothing behind.
TEST(CheckFolderWritable, TellsAFolderFitForNewFilesFromOneThatIsNot) {
  TempFolder folder;
  WriteFile(folder.File("file"), Bytes("x"));
  std::filesystem::create_directory(PathOf(folder.File("图片")));
  EXPECT_TRUE(CheckFolderWritable(folder.File("图片")).ok);
  EXPECT_TRUE(CheckFolderWritable("").ok) << "the working directory";
  EXPECT_EQ(CheckFolderWritable(folder.File("missing")).failure.kind, FailureKind::kFolderMissing);
  EXPECT_EQ(CheckFolderWritable(folder.File("file")).failure.kind, FailureKind::kFolderMissing);
#ifndef _WIN32
  // Read-only, refused as WriteWholeFile refuses it, root or not.
  ::chmod(folder.File("图片").c_str(), 0555);
  EXPECT_EQ(CheckFolderWritable(folder.File("图片")).failure.kind, FailureKind::kFolderNotWritable);
  ::chmod(folder.File("图片").c_str(), 0755);
#endif
  EXPECT_THAT(folder.Names(), ElementsAre("file", "图片"));
  EXPECT_TRUE(std::filesystem::is_empty(PathOf(folder.File("图片"))));
}

#ifdef _WIN32

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(PathOf(path).c_str()); }

TEST(WriteWholeFile, FailsWithoutTouchingAnythingWhereItCannotWrite) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "2.jpg");

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"", "文件名为空"},
      {folder.File("missing/1.jpg"), "所在文件夹不存在"},
      {folder.File("2.jpg"), "文件夹"},
      {"NUL", "不是普通文件"},
      {folder.File("caf\xE9.jpg"), "文件名无效"},  // no UTF-8
      {folder.File("a\r\nb.jpg"), "文件名无效"},
  };
  for (const Case& c : cases) {
    const WriteResult result = WriteWholeFile(c.path, Bytes("BM new"));
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_THAT(FailureText(result.failure), HasSubstr(c.reason)) << c.path;
  }
  EXPECT_THAT(folder.Names(), ElementsAre("2.jpg"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "2.jpg"));
}

// A shorter save must not leave the tail of the longer earlier one behind,
// and the replaced file stays hidden when it was.
TEST(WriteWholeFile, ReplacesALongerFileWhole) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), std::vector<std::uint8_t>(100000, 0xAA));
  ::SetFileAttributesW(PathOf(folder.File("1.jpg")).c_str(), FILE_ATTRIBUTE_HIDDEN);

  const WriteResult result = WriteWholeFile(folder.File("1.jpg"), Bytes("BM short"));
  ASSERT_TRUE(result.ok) << FailureText(result.failure);
  EXPECT_EQ(ReadFile(folder.File("1.jpg")), Bytes("BM short"));
  EXPECT_NE(AttributesOf(folder.File("1.jpg")) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg"));
}

// A program holding the old file open without letting others delete it
// makes the final replace fail: the old file stays whole, the temporary
// file goes, and the reason is the system's own text.
TEST(WriteWholeFile, KeepsTheOldFileWhenTheReplaceFails) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), Bytes("old save"));
  HANDLE holder = ::CreateFileW(PathOf(folder.File("1.jpg")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const WriteResult result = WriteWholeFile(folder.File("1.jpg"), std::vector<std::uint8_t>(100000, 0x42));
  ::CloseHandle(holder);

  EXPECT_FALSE(result.ok);
  EXPECT_THAT(FailureText(result.failure), AnyOf(SystemErrorText(ERROR_ACCESS_DENIED), SystemErrorText(ERROR_SHARING_VIOLATION)));
  EXPECT_EQ(ReadFile(folder.File("1.jpg")), Bytes("old save"));
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg"));
}

#else

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(WriteWholeFile, CreatesANewFileWithTheUsualMode) {
  TempFolder folder;
  const mode_t mask = ::umask(022);
  const WriteResult result = WriteWholeFile(folder.File("1.jpg"), Bytes("BM new"));
  ::umask(mask);
  ASSERT_TRUE(result.ok) << FailureText(result.failure);
  EXPECT_EQ(ReadFile(folder.File("1.jpg")), Bytes("BM new"));
  EXPECT_EQ(ModeOf(folder.File("1.jpg")), 0644u);
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg"));
}

// A shorter save must not leave the tail of the longer earlier one behind,
// and the replaced file keeps its mode.
TEST(WriteWholeFile, ReplacesALongerFileWhole) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), std::vector<std::uint8_t>(100000, 0xAA));
  ::chmod(folder.File("1.jpg").c_str(), 0640);

  const WriteResult result = WriteWholeFile(folder.File("1.jpg"), Bytes("BM short"));
  ASSERT_TRUE(result.ok) << FailureText(result.failure);
  EXPECT_EQ(ReadFile(folder.File("1.jpg")), Bytes("BM short"));
  EXPECT_EQ(ModeOf(folder.File("1.jpg")), 0640u);
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg"));
}

TEST(WriteWholeFile, FailsWithoutTouchingAnythingWhereItCannotWrite) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("locked"));
  WriteFile(folder.File("locked/1.jpg"), Bytes("keep me"));
  ::chmod(folder.File("locked").c_str(), 0555);
  std::filesystem::create_directory(folder.File("2.jpg"));

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"", "文件名为空"},
      {folder.File("locked/1.jpg"), "文件夹没有写入权限"},
      {folder.File("locked/new.jpg"), "文件夹没有写入权限"},
      {folder.File("missing/1.jpg"), "所在文件夹不存在"},
      {folder.File("2.jpg"), "文件夹"},
      {"/dev/null", "不是普通文件"},
  };
  for (const Case& c : cases) {
    const WriteResult result = WriteWholeFile(c.path, Bytes("BM new"));
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_THAT(FailureText(result.failure), HasSubstr(c.reason)) << c.path;
  }
  ::chmod(folder.File("locked").c_str(), 0755);
  EXPECT_EQ(ReadFile(folder.File("locked/1.jpg")), Bytes("keep me"));
  EXPECT_THAT(folder.Names(), ElementsAre("2.jpg", "locked"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("2.jpg")));
}

// A write that stops part-way (a full disk, here a file size limit) must
// leave the earlier file whole and no temporary file behind.
TEST(WriteWholeFile, KeepsTheOldFileWhenAWriteFailsPartWay) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), Bytes("old save"));

  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct rlimit limited = previous;
  limited.rlim_cur = 4096;
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const WriteResult result = WriteWholeFile(folder.File("1.jpg"), std::vector<std::uint8_t>(100000, 0x42));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(result.ok);
  EXPECT_THAT(FailureText(result.failure), HasSubstr("文件太大"));
  EXPECT_EQ(ReadFile(folder.File("1.jpg")), Bytes("old save"));
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg"));
}

// A run killed while it writes, even by SIGKILL, leaves no file behind:
// the temporary file has no name until it is complete.
TEST(WriteWholeFile, AWriteKilledPartWayLeavesNothingInTheFolder) {
  TempFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::vector<std::uint8_t> large(std::size_t{1} << 29, 0x42);
    (void)!::write(ready[1], "w", 1);
    WriteWholeFile(folder.File("big.png"), large);
    ::_exit(0);
  }
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1);
  ::usleep(100 * 1000);  // well into half a gigabyte's write
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before it was killed";
  EXPECT_THAT(folder.Names(), ElementsAre());
}

// Where a file system has no nameless files, the temporary file has a
// hidden name, and SIGINT or SIGTERM removes it before the program ends.
TEST(WriteWholeFile, ANamedTemporaryFileGoesWithSigtermAndSigint) {
  for (const int signal : {SIGTERM, SIGINT}) {
    TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGINT, SIG_DFL);
      files_internal::TemporaryFile temp(folder.path().string(), "1.jpg", files_internal::TemporaryFile::Kind::kNamed);
      (void)!::write(ready[1], temp.fd() >= 0 ? "y" : "n", 1);
      ::pause();
      ::_exit(0);
    }
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    EXPECT_EQ(made, 'y');
    EXPECT_EQ(folder.Names().size(), 1u) << "the named file is there while it is written";
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ends as the signal would";
    EXPECT_THAT(folder.Names(), ElementsAre()) << signal;
  }
}

TEST(WriteWholeFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  TempFolder folder;
  WriteFile(folder.File("real.jpg"), Bytes("old"));
  std::filesystem::create_symlink("real.jpg", folder.File("1.jpg"));

  ASSERT_TRUE(WriteWholeFile(folder.File("1.jpg"), Bytes("BM new")).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("1.jpg")));
  EXPECT_EQ(ReadFile(folder.File("real.jpg")), Bytes("BM new"));
  EXPECT_THAT(folder.Names(), ElementsAre("1.jpg", "real.jpg"));
}

#endif

}  // namespace
}  // namespace quorlin
