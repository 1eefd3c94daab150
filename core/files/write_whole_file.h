#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/failure/failure.h"

namespace quorlin {

// What a write came to: `failure` says why the file was not written (kind
// kNone when `ok`).
struct WriteResult {
  bool ok = false;
  Failure failure;
};

// Writes `bytes` as the whole content of the file at `path` (the name's
// bytes as the system takes them; relative to the working directory).
//
// The file is replaced whole or not at all: the bytes go to a temporary file
// in the same folder, which is flushed to disk and only then renamed over
// the target. A failure anywhere (disk full, folder without write
// permission, ...) removes the temporary file and leaves an existing target
// exactly as it was, so a failed save never costs the user the previous one.
//
// An existing target that is marked read-only for us is refused, even when
// we run as root: renaming over a file needs only the folder's permission,
// so without this check a read-only file would be replaced silently. The
// same holds for a folder marked read-only. Folders, FIFOs and devices are
// never written. A symbolic link is followed, so the file it names is
// replaced and the link stays. The new file keeps the mode, and where we may
// the owner, of the file it replaces; a new file gets 0666 minus the umask,
// as any newly created file would.
//
// On Windows the name is UTF-8 and opened as UTF-16. The temporary file is
// flushed (FlushFileBuffers) and moved over the target with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A target
// with the read-only attribute is refused and kept; the new file keeps the
// hidden, system and not-indexed marks of the one it replaces, and gets the
// folder's inherited permissions like any new file. Reasons for failures
// the system reports are the system's own text (FormatMessageW, in its
// language, kept as the failure's system_text).
//
// An empty array writes an empty file; refusing empty content is the
// caller's decision.
WriteResult WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Whether WriteWholeFile could put a new file into `folder` (empty for the
// working directory), judged before any work is done for it: kFolderMissing
// when there is no folder by that name, kFolderNotWritable when its
// permissions or read-only mark refuse us (on Linux by the same rule as
// WriteWholeFile, root included). On Windows, whose permissions only a try
// can tell, a temporary file is created in the folder and deleted at once.
WriteResult CheckFolderWritable(const std::string& folder);

}  // namespace quorlin
