#include "core/files/read_whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "core/files/system_failure.h"

namespace quorlin {

namespace {

using files_internal::SystemFailure;

// Closes the descriptor on every way out of ReadWholeFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Outcome<ByteArray> ReadWholeFile(const std::string& path) {
  // A name with a NUL byte inside would be cut short by open() and name a
  // different file than the one asked for.
  if (path.empty()) return FailureKind::kEmptyName;
  if (path.find('\0') != std::string::npos) return Failure{FailureKind::kBadName, path};

  // O_NONBLOCK makes opening a FIFO that has no writer return at once; on a
  // regular file it changes nothing. O_NOCTTY keeps a dropped terminal
  // device from becoming our controlling terminal.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return SystemFailure(errno, path);

  // Only regular files have a length worth trusting: a folder opens fine for
  // reading but holds no bytes of its own, and a FIFO or device could feed
  // us forever.
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return SystemFailure(errno, path);
  if (S_ISDIR(status.st_mode)) return Failure{FailureKind::kIsFolder, path};
  if (!S_ISREG(status.st_mode)) return Failure{FailureKind::kNotRegularFile, path};
  if (status.st_size <= 0) return Failure{FailureKind::kEmpty, path};
  if (status.st_size > kMaxReadFileSize) return Failure{FailureKind::kTooLarge, path};

  // A file within the limit can still be more than the memory left; then
  // there are no bytes to hand on, as with any file that cannot be read.
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::kOutOfMemory, path};
  }
  std::size_t arrived = 0;
  while (arrived < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + arrived, bytes.size() - arrived);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno, path);
    }
    if (got == 0) break;  // The file shrank since fstat: keep what arrived.
    arrived += static_cast<std::size_t>(got);
  }
  if (arrived == 0) return Failure{FailureKind::kEmpty, path};
  bytes.resize(arrived);
  return ByteArray(std::move(bytes));
}

}  // namespace quorlin
