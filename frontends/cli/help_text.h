#pragma once

#include <string>

namespace quorlin::cli {

// The --help text and the man page quorlin-cli.1, both written from the
// option table.
std::string HelpText();
std::string ManPage();

}  // namespace quorlin::cli
