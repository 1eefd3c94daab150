#pragma once

#include <windows.h>

namespace quorlin {

// The module the program's windows belong to: the program file itself.
HINSTANCE ThisModule();

// What a class of the program's windows differs in.
struct WindowClassTraits {
  const wchar_t* name = nullptr;
  WNDPROC procedure = nullptr;
  UINT style = 0;
  HICON icon = nullptr;
  // Null: the window chooses its cursor in WM_SETCURSOR.
  HCURSOR cursor = nullptr;
  // Null: the window paints every pixel itself, with nothing erased first.
  HBRUSH background = nullptr;
};

// Registers the class the first time a window of it is made; true when it
// is registered.
bool RegisterWindowClass(const WindowClassTraits& traits);

}  // namespace quorlin
