#pragma once

#include <string>

#include "core/failure/failure.h"

namespace quorlin::files_internal {

// A failed system call as a kind of failure, for reading and writing alike:
// `error` is errno on Linux and GetLastError() on Windows. The few causes a
// file meets in practice have kinds of their own; anything else keeps the
// system's own words so that it can still be looked up. On Windows the
// system's words go with every kind, as the window shows them.
//
// "No such file or folder" is kNotFound; a writer, for which only the
// folder can be missing, calls it kFolderMissing itself.
Failure SystemFailure(unsigned long error, const std::string& path);

}  // namespace quorlin::files_internal
