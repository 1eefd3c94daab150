#include "core/files/write_whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <vector>

#include "core/files/system_failure.h"
#include "core/files/temporary_file_posix.h"

namespace quorlin {

namespace {

using files_internal::TemporaryFile;

WriteResult Failed(FailureKind kind, const std::string& path) { return {false, {kind, path, {}}}; }

// A failed system call as the writer's failure: the only thing a new file
// can find missing is its folder.
WriteResult SystemFailure(int error, const std::string& path) {
  Failure failure = files_internal::SystemFailure(static_cast<unsigned long>(error), path);
  if (failure.kind == FailureKind::kNotFound) failure.kind = FailureKind::kFolderMissing;
  return {false, failure};
}

// Whether the permission bits let us write, judged the way the kernel judges
// an unprivileged process: owner bits for the owner, group bits for a
// member of the file's group, the rest for everyone else. Root passes every
// access() check, so a read-only mark would mean nothing to it; we honour the
// mark anyway, as the user who set it intended.
bool ModeAllowsWrite(const struct stat& status) {
  if (status.st_uid == ::geteuid()) return (status.st_mode & S_IWUSR) != 0;
  bool in_group = status.st_gid == ::getegid();
  if (!in_group) {
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> groups(static_cast<std::size_t>(count));
      const int got = ::getgroups(count, groups.data());
      for (int i = 0; i < got && !in_group; ++i) in_group = groups[static_cast<std::size_t>(i)] == status.st_gid;
    }
  }
  if (in_group) return (status.st_mode & S_IWGRP) != 0;
  return (status.st_mode & S_IWOTH) != 0;
}

// Ordinary permissions and access control lists both have their say: a file
// counts as writable only when both allow it.
bool MayWrite(const std::string& path, const struct stat& status) {
  return ModeAllowsWrite(status) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

mode_t ModeForNewFile() {
  // umask() can only be read by setting it and putting it straight back.
  // Writers on several threads (the command line's jobs) take turns, or one
  // could read the 0 another has just set and leave it set for good.
  static std::mutex turn;
  const std::lock_guard<std::mutex> lock(turn);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes everything, resuming after interruptions and partial writes.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int* error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (wrote == 0) {
      *error = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the new content is already in place then, so this is not worth a failure.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct Attempt {
  int error = 0;               // errno of the step that failed; 0 when the file is in place
  bool naming_failed = false;  // only the nameless file's naming failed
};

// Writes `bytes` through a temporary file of `kind` in `folder` and renames
// it over `path`. The temporary file keeps `mode`, and the owner of the file
// it replaces where we may give it away; it reaches the disk before the
// rename, so after a crash the name holds the old file or the whole new one.
Attempt WriteThrough(TemporaryFile::Kind kind, const std::string& folder, const std::string& name,
                     const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                     const std::optional<struct stat>& replaced) {
  TemporaryFile temp(folder, name, kind);
  if (temp.fd() < 0) return {errno};
  int error = 0;
  if (!WriteAll(temp.fd(), bytes, &error)) return {error};
  if (::fchmod(temp.fd(), mode) != 0) return {errno};
  if (replaced && (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())) {
    // Only root may give a file away; for anyone else the new file staying
    // ours is the best there is, and no reason to fail the save.
    (void)::fchown(temp.fd(), replaced->st_uid, replaced->st_gid);
  }
  if (::fsync(temp.fd()) != 0) return {errno};
  if (!temp.RenameTo(path)) return {errno, temp.nameless() && !temp.named()};
  return {};
}

}  // namespace

WriteResult CheckFolderWritable(const std::string& folder_in) {
  const std::string folder = folder_in.empty() ? "." : folder_in;
  if (folder.find('\0') != std::string::npos) return Failed(FailureKind::kBadName, folder_in);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return SystemFailure(errno, folder_in);
  if (!S_ISDIR(status.st_mode)) return Failed(FailureKind::kFolderMissing, folder_in);
  if (!MayWrite(folder, status)) return Failed(FailureKind::kFolderNotWritable, folder_in);
  return {true, {}};
}

WriteResult WriteWholeFile(const std::string& path_in, std::span<const std::uint8_t> bytes) {
  if (path_in.empty()) return Failed(FailureKind::kEmptyName, path_in);
  if (path_in.find('\0') != std::string::npos) return Failed(FailureKind::kBadName, path_in);

  // Replace what a symbolic link points to, not the link itself.
  std::string path = path_in;
  struct stat link_status {};
  if (::lstat(path.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) path = resolved;
    // A dangling link: the file it names does not exist yet, so the link
    // itself gets replaced by the new file below.
  }

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return Failed(FailureKind::kBadName, path_in);

  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) return Failed(FailureKind::kIsFolder, path_in);
    if (!S_ISREG(target.st_mode)) return Failed(FailureKind::kNotRegularFile, path_in);
    if (!MayWrite(path, target)) return Failed(FailureKind::kReadOnly, path_in);
  } else if (errno != ENOENT) {
    return SystemFailure(errno, path_in);
  }

  struct stat folder_status {};
  if (::stat(folder.c_str(), &folder_status) != 0) return SystemFailure(errno, path_in);
  if (!S_ISDIR(folder_status.st_mode)) return Failed(FailureKind::kFolderMissing, path_in);
  if (!MayWrite(folder, folder_status)) return Failed(FailureKind::kFolderNotWritable, path_in);

  // A nameless temporary file first; should the file system refuse to give
  // it a name at the end, once more with a named one.
  const mode_t mode = exists ? (target.st_mode & 07777) : ModeForNewFile();
  const std::optional<struct stat> owner = exists ? std::optional<struct stat>(target) : std::nullopt;
  Attempt attempt = WriteThrough(TemporaryFile::Kind::kNamelessWherePossible, folder, name, path, bytes, mode, owner);
  if (attempt.naming_failed) attempt = WriteThrough(TemporaryFile::Kind::kNamed, folder, name, path, bytes, mode, owner);
  if (attempt.error != 0) return SystemFailure(attempt.error, path_in);
  SyncFolder(folder);
  return {true, {}};
}

}  // namespace quorlin
