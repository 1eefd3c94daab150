/*
 * Maps an errno value to a failure kind. The system's own text is kept only for kSystem, the kind
 * that every code not listed here falls to.
 */
#include "core/files/system_failure.h"

#include <cerrno>
#include <cstring>

namespace quorlin::files_internal {

Failure SystemFailure(unsigned long error, const std::string& path) {
  // errno values fit an int, so the cast keeps the value.
  const int code = static_cast<int>(error);
  FailureKind kind = FailureKind::kSystem;
  switch (code) {
    case ENOENT:
    // ENOTDIR, where a part of the path is a file and not a folder, also counts as not found.
    case ENOTDIR: kind = FailureKind::kNotFound; break;
    case EACCES:
    case EPERM: kind = FailureKind::kNoPermission; break;
    case ENAMETOOLONG: kind = FailureKind::kNameTooLong; break;
    case EISDIR: kind = FailureKind::kIsFolder; break;
    case ENOMEM: kind = FailureKind::kOutOfMemory; break;
    case ENOSPC: kind = FailureKind::kDiskFull; break;
    case EFBIG: kind = FailureKind::kTooLarge; break;
    case EDQUOT: kind = FailureKind::kQuotaExceeded; break;
    case EROFS: kind = FailureKind::kReadOnlyFileSystem; break;
    case EIO: kind = FailureKind::kDeviceError; break;
  }
  return {kind, path, kind == FailureKind::kSystem ? std::strerror(code) : ""};
}

}  // namespace quorlin::files_internal
