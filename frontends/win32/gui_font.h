#pragma once

#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/unique_handle.h"

namespace quorlin {

// The system's default GUI font at the window's density, which every
// window of the program gives its controls.
UniqueFont CreateGuiFont(const DpiScale& scale);

}  // namespace quorlin
