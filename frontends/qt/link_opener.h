#pragma once

#include <functional>
#include <string>

#include "core/form/links.h"

namespace quorlin {

// Hands a link to whatever opens links on this desktop.
using LinkOpener = std::function<void(const std::string& link)>;

// Opens the link with the current opener (the desktop's URL handler unless
// a test put another in place). Whether it worked is not looked at: without
// a program for the link's scheme nothing happens, and the tool shows no
// message of its own.
void OpenLink(const std::string& link);

// Puts `opener` in place for OpenLink and returns the one it replaces; an
// empty function restores the desktop's URL handler.
LinkOpener SetLinkOpener(LinkOpener opener);

}  // namespace quorlin
