/*
 * Maps a GetLastError code to a failure kind, with kSystem for any code not listed. Whatever the
 * kind, the system's own text from SystemErrorText always goes with the failure.
 */
#include "core/files/system_failure.h"

#include <windows.h>

#include "core/files/windows_text.h"

namespace quorlin::files_internal {

Failure SystemFailure(unsigned long error, const std::string& path) {
  FailureKind kind = FailureKind::kSystem;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: kind = FailureKind::kNotFound; break;
    case ERROR_ACCESS_DENIED: kind = FailureKind::kNoPermission; break;
    case ERROR_SHARING_VIOLATION:
    // A file that another process holds open against the requested sharing mode, as
    // ReadWholeFile's FILE_SHARE_READ open can meet, counts as in use.
    case ERROR_LOCK_VIOLATION: kind = FailureKind::kInUse; break;
    case ERROR_FILENAME_EXCED_RANGE: kind = FailureKind::kNameTooLong; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: kind = FailureKind::kOutOfMemory; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: kind = FailureKind::kDiskFull; break;
    case ERROR_FILE_TOO_LARGE: kind = FailureKind::kTooLarge; break;
    case ERROR_WRITE_PROTECT: kind = FailureKind::kReadOnlyFileSystem; break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: kind = FailureKind::kDeviceError; break;
  }
  return {kind, path, SystemErrorText(error)};
}

}  // namespace quorlin::files_internal
