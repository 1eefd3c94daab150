#pragma once

#include <string>

#include "core/failure/failure.h"

namespace quorlin::cli {

// A failure in a few English words, the same on every system: quorlin-cli
// speaks English whatever the system's language, so a log reads the same
// from Linux and Windows. Only a failure the core cannot name adds the
// system's own words.
std::string FailureWords(const Failure& failure);

// The same for a file that could not be written. A file the system would
// not let grow (a file system's largest file, or a limit set on the
// process, which is how a full disk shows to a process so limited) is said
// to be so, rather than in the words for a picture too large to read.
std::string WriteFailureWords(const Failure& failure);

}  // namespace quorlin::cli
