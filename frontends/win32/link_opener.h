#pragma once

#include <string>

namespace quorlin {

// Hands a link to the desktop shell, which opens it with the program
// registered for its scheme. Failures are the shell's to show; the tool
// reports nothing.
void OpenLink(const std::string& link);

}  // namespace quorlin
