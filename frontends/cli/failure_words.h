#pragma once

#include <string>

#include "core/failure/failure.h"

namespace quorlin::cli {

// A failure in a few English words, the same on every system: quorlin-cli
// speaks English whatever the system's language, so a log reads the same
// from Linux and Windows. Only a failure the core cannot name adds the
// system's own words.
std::string FailureWords(const Failure& failure);

}  // namespace quorlin::cli
