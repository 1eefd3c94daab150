#include "core/files/temporary_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace quorlin::files_internal {
namespace {

// The hidden names of temporary files being written, for the signal
// handler. Fixed slots and atomics only: a handler may not allocate or take
// a lock. A slot is published with `ready` after its name is in place and
// withdrawn before the name changes.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> ready{false};
  char path[PATH_MAX];
};
constexpr int kSlots = 64;
Slot slots[kSlots];

struct sigaction previous_int {};
struct sigaction previous_term {};

void RemoveHiddenFilesAndEnd(int signal) {
  for (Slot& slot : slots)
    if (slot.ready.load()) ::unlink(slot.path);
  // Then end as the signal would have ended us, or as whoever handled it
  // before would have.
  ::sigaction(signal, signal == SIGINT ? &previous_int : &previous_term, nullptr);
  ::raise(signal);
}

// The handler is installed the first time a named temporary file is made,
// and only where the program has left the signal to its default action (a
// program with a handler of its own keeps it).
void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = RemoveHiddenFilesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
      struct sigaction& previous = signal == SIGINT ? previous_int : previous_term;
      if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
        ::sigaction(signal, &action, nullptr);
    }
  });
}

int Publish(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int index = 0; index < kSlots; ++index) {
    bool expected = false;
    if (!slots[index].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[index].path, path.c_str(), path.size() + 1);
    slots[index].ready.store(true);
    return index;
  }
  return -1;  // more writers than slots: that file goes without the cleanup
}

void Withdraw(int index) {
  if (index < 0) return;
  slots[index].ready.store(false);
  slots[index].taken.store(false);
}

// A hidden name beside the target, unlikely to be taken: the target's name
// with six letters from the process, the time and a counter.
std::string HiddenName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 2654435761ULL ^
                            static_cast<unsigned long long>(::time(nullptr)) * 40503ULL ^ (counter++ * 97ULL);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix.push_back(kLetters[seed % 62]);
    seed = seed / 62 + 0x9E3779B9ULL * (i + 1);
  }
  return folder + "/." + name + "." + suffix;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name, Kind kind)
    : folder_(folder), name_(name) {
  if (kind == Kind::kNamelessWherePossible) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      nameless_ = true;
      return;
    }
    // EOPNOTSUPP or EISDIR where the file system (or the kernel) has no
    // nameless files; other errors (no permission, disk full) would meet a
    // named file too, and it is tried all the same.
  }
  InstallHandlerOnce();
  hidden_path_ = folder + "/." + name + ".XXXXXX";
  fd_ = ::mkostemp(hidden_path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    hidden_path_.clear();
    return;
  }
  slot_ = Publish(hidden_path_);
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!renamed_ && !hidden_path_.empty()) ::unlink(hidden_path_.c_str());
  Withdraw(slot_);
}

bool TemporaryFile::GiveHiddenName() {
  // Linking through /proc needs no privilege; AT_EMPTY_PATH does the same
  // where /proc is missing but needs CAP_DAC_READ_SEARCH.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hidden = HiddenName(folder_, name_);
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", AT_FDCWD, hidden.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      hidden_path_ = hidden;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool TemporaryFile::RenameTo(const std::string& path) {
  // A nameless file can only be linked to a name that is free, so it takes
  // a hidden one for the moment of the rename, which replaces the target
  // in one step as for a named file.
  if (nameless_ && hidden_path_.empty() && !GiveHiddenName()) return false;
  if (::rename(hidden_path_.c_str(), path.c_str()) != 0) return false;
  renamed_ = true;
  return true;
}

}  // namespace quorlin::files_internal
