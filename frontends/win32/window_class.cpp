/*
 * Registers window classes against the program's own module, once per class name: a later call
 * finds the class through GetClassInfoExW and returns true, and the first registration's traits
 * stay in effect.
 */
#include "frontends/win32/window_class.h"

namespace quorlin {

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

bool RegisterWindowClass(const WindowClassTraits& traits) {
  WNDCLASSEXW window_class{};
  if (GetClassInfoExW(ThisModule(), traits.name, &window_class)) return true;
  window_class.cbSize = sizeof window_class;
  window_class.style = traits.style;
  window_class.lpfnWndProc = traits.procedure;
  window_class.hInstance = ThisModule();
  window_class.hIcon = traits.icon;
  window_class.hCursor = traits.cursor;
  window_class.hbrBackground = traits.background;
  window_class.lpszClassName = traits.name;
  return RegisterClassExW(&window_class) != 0;
}

}  // namespace quorlin
