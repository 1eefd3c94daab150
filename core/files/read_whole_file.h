#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/engine/byte_array.h"
#include "core/failure/failure.h"

namespace quorlin {

// The largest file ReadWholeFile takes in. No picture the decoder accepts
// needs a file anywhere near this size, so a larger drop (a video, a disk
// image) is refused before any memory is set aside for it.
inline constexpr std::int64_t kMaxReadFileSize = std::int64_t{1} << 30;  // 1 GiB

// Reads a whole regular file. `path` holds the file name's bytes exactly as
// the system delivers them on Linux (no code-page conversion), and UTF-8 on
// Windows, where it is opened as UTF-16 so that any name loads (bytes that
// are no UTF-8 give none there). A relative path resolves against the
// working directory.
//
// Fails, saying why, for an empty path, a file that cannot be opened,
// anything that is not a regular file (folder, FIFO, device, socket), a file
// of length 0 or above kMaxReadFileSize, a file larger than the memory left,
// and a read error. Never waits: a FIFO without a writer, a Windows pipe or a device is
// refused at once instead of holding the window up.
// When fewer bytes arrive than the length promised (the file shrank while
// being read), the result holds the bytes that arrived.
Outcome<ByteArray> ReadWholeFile(const std::string& path);

}  // namespace quorlin
