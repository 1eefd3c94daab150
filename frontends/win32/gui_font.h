#pragma once

#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/unique_handle.h"

namespace quorlin {

// The system's default GUI font at the window's density, which every
// window of the program gives its controls.
UniqueFont CreateGuiFont(const DpiScale& scale);

// The system's message font at the window's density: what ordinary
// programs give their dialogs' controls, and the batch window gives its.
UniqueFont CreateMessageFont(const DpiScale& scale);

}  // namespace quorlin
