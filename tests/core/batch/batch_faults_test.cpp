// A batch of main pictures on the queue when the system fails it halfway:
// a file that outgrows what the disk (here a file size limit) takes, a
// photo deleted after the folder was listed, an output folder that cannot
// be written, memory that runs out for one photo. Each fails its own row
// with the reason, leaves no file behind (and an older file as it was), and
// the other rows are written.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/batch/batch_inputs.h"
#include "core/batch/batch_naming.h"
#include "core/batch/batch_queue.h"
#include "core/files/read_whole_file.h"
#include "core/files/write_whole_file.h"
#include "core/listing/main_picture_job.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORLIN_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORLIN_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

MainPictureJob SmallSquare() {
  MainPictureJob job;
  job.picture.width = job.picture.height = 300;
  job.format = PictureFormat::kPng;  // its size follows the product's detail
  return job;
}

// The window's job for one photo: read, made, written whole into `folder`.
BatchQueue::Job MainPictureRows(const std::string& folder) {
  return [folder](const std::string& subject) -> BatchJobResult {
    const std::string output = JoinPath(folder, ResultFileName(subject, "main", "png"));
    const Outcome<ByteArray> photo = ReadWholeFile(subject);
    if (!photo) return {BatchState::kFailed, output, photo.failure()};
    const Outcome<MainPicture> made = MakeMainPicture(photo->bytes(), nullptr, SmallSquare());
    if (!made) return {BatchState::kFailed, output, made.failure()};
    const WriteResult written = WriteWholeFile(output, made->file.file);
    if (!written.ok) return {BatchState::kFailed, output, written.failure};
    return {BatchState::kDone, output, {}};
  };
}

class BatchUnderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(File("photos"));
    fs::create_directory(File("out"));
    // Products of several sizes: a small one is enlarged onto the canvas
    // and smoothed, a large one keeps its grain, so their files differ.
    Put("photos/a.jpg", testing::GreenScreenPhoto(240, 180, {90, 60, 60, 50}));
    Put("photos/b.jpg", testing::GreenScreenPhoto(600, 400, {150, 100, 300, 200}));
    Put("photos/c.jpg", testing::GreenScreenPhoto(240, 180, {80, 50, 70, 60}));
    Put("photos/d.jpg", testing::GreenScreenPhoto(240, 180, {100, 70, 50, 40}));
  }

  std::string File(const std::string& name) { return folder_.File(name); }
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) { testing::WriteFile(File(name), bytes); }

  // Runs the listed pictures on two workers; rows by subject's name.
  std::map<std::string, BatchRow> Run(const std::vector<std::string>& listed, const std::string& out) {
    BatchQueue queue;
    queue.Add(listed);
    EXPECT_TRUE(queue.Start(MainPictureRows(out), 2));
    queue.Wait();
    std::map<std::string, BatchRow> rows;
    for (const BatchRow& row : queue.Rows()) rows[SubjectName(row.subject)] = row;
    return rows;
  }

  // The files in `folder`, by name: a temporary file left behind shows.
  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(File(folder))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder_;
};

TEST_F(BatchUnderFaults, AFilePastTheSizeTheDiskTakesFailsAloneAndKeepsTheOlderFile) {
  // The sizes the files come to, then a limit between the largest and the
  // rest: only the largest cannot be written.
  const std::map<std::string, BatchRow> free = Run(BatchInputs({File("photos")}), File("out"));
  std::map<std::string, std::uintmax_t> sizes;
  for (const auto& [name, row] : free) {
    ASSERT_EQ(row.state, BatchState::kDone) << name;
    sizes[name] = fs::file_size(row.output);
  }
  const auto largest = std::max_element(sizes.begin(), sizes.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
  std::uintmax_t next = 0;
  for (const auto& [name, size] : sizes)
    if (name != largest->first) next = std::max(next, size);
  ASSERT_LT(next + 1024, largest->second) << "the photos must give files of clearly different sizes";
  const std::string big = largest->first;
  fs::remove_all(File("out"));
  fs::create_directory(File("out"));
  const std::vector<std::uint8_t> older = {'o', 'l', 'd'};
  Put("out/" + big + "-main.png", older);

  // Writing past the limit raises SIGXFSZ, which ends a process unless it
  // is ignored; ignored, the write fails with EFBIG, as on a full disk.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limited = saved;
  limited.rlim_cur = (next + largest->second) / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::map<std::string, BatchRow> rows = Run(BatchInputs({File("photos")}), File("out"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  for (const auto& [name, row] : rows) {
    if (name == big) {
      EXPECT_EQ(row.state, BatchState::kFailed);
      EXPECT_EQ(row.failure.kind, FailureKind::kTooLarge);
    } else {
      EXPECT_EQ(row.state, BatchState::kDone) << name;
      EXPECT_EQ(fs::file_size(row.output), sizes[name]) << name;
    }
  }
  EXPECT_EQ(testing::ReadFile(File("out/" + big + "-main.png")), older);
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a-main.png", "b-main.png", "c-main.png", "d-main.png"}));
}

TEST_F(BatchUnderFaults, APhotoDeletedAfterTheListingFailsAsMissing) {
  const std::vector<std::string> listed = BatchInputs({File("photos")});
  ASSERT_EQ(listed.size(), 4u);
  fs::remove(File("photos/c.jpg"));
  const std::map<std::string, BatchRow> rows = Run(listed, File("out"));
  EXPECT_EQ(rows.at("c").state, BatchState::kFailed);
  EXPECT_EQ(rows.at("c").failure.kind, FailureKind::kNotFound);
  for (const char* name : {"a", "b", "d"}) EXPECT_EQ(rows.at(name).state, BatchState::kDone) << name;
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a-main.png", "b-main.png", "d-main.png"}));
}

TEST_F(BatchUnderFaults, AReadOnlyOutputFolderFailsItsRowsOnly) {
  // Each photo's picture goes beside it; one of the two folders is marked
  // read-only, which the writer honours even for root.
  fs::create_directory(File("locked"));
  fs::rename(File("photos/b.jpg"), File("locked/b.jpg"));
  fs::rename(File("photos/d.jpg"), File("locked/d.jpg"));
  ASSERT_EQ(::chmod(File("locked").c_str(), 0555), 0);
  BatchQueue queue;
  queue.Add(BatchInputs({File("photos"), File("locked")}));
  ASSERT_TRUE(queue.Start(
      [](const std::string& subject) { return MainPictureRows(fs::path(subject).parent_path().string())(subject); },
      2));
  queue.Wait();
  ::chmod(File("locked").c_str(), 0755);
  for (const BatchRow& row : queue.Rows()) {
    const bool locked = fs::path(row.subject).parent_path().filename() == "locked";
    EXPECT_EQ(row.state, locked ? BatchState::kFailed : BatchState::kDone) << row.subject;
    if (locked) {
      EXPECT_EQ(row.failure.kind, FailureKind::kFolderNotWritable) << row.subject;
    }
  }
  EXPECT_EQ(Listing("locked"), (std::vector<std::string>{"b.jpg", "d.jpg"}));
  EXPECT_EQ(Listing("photos"), (std::vector<std::string>{"a-main.png", "a.jpg", "c-main.png", "c.jpg"}));
}

#ifndef QUORLIN_SANITIZER_RESERVES_ADDRESS_SPACE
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

TEST_F(BatchUnderFaults, APhotoLargerThanTheMemoryLeftFailsAloneAsOutOfMemory) {
  // 6000 x 6000 pixels of one green: a small file, over 100 MB decoded.
  Image large = *NewImage(6000, 6000, 3);
  for (std::int32_t y = 0; y < large.height; ++y)
    for (std::int32_t x = 0; x < large.width; ++x) large.Row(y)[3 * x + 1] = 200;
  const auto file = EncodePicture(large, PictureFormat::kPng);
  Put("photos/big.png", {file->begin(), file->end()});
  large = Image{};

  // In a child whose memory may grow by 160 MB; the exit status says which
  // row went wrong.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!LimitAddressSpace(std::size_t{160} << 20)) std::_Exit(20);
    const std::map<std::string, BatchRow> rows = Run(BatchInputs({File("photos")}), File("out"));
    if (rows.at("big").state != BatchState::kFailed) std::_Exit(21);
    if (rows.at("big").failure.kind != FailureKind::kOutOfMemory) std::_Exit(22);
    int status = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
      ++status;
      if (rows.at(name).state != BatchState::kDone || !fs::exists(rows.at(name).output)) std::_Exit(status);
    }
    std::_Exit(fs::exists(File("out/big-main.png")) ? 23 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1-4: a small photo's row; 20: no limit; 21-23: the large photo's row";
}
#endif

}  // namespace
}  // namespace quorlin
