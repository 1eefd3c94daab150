#pragma once

#include <windows.h>

#include <vector>

namespace quorlin {

// The keys the window answers itself, before any control sees them: Tab
// and Shift+Tab move the focus along the form's focus order, wrapping
// around both ways and passing over hidden and disabled controls, and Esc
// closes the window exactly as its close button does.
class WindowKeys {
 public:
  // `order` holds the controls of the focus order, first to last;
  // `select_all` is the edit box whose whole text is selected when Tab
  // brings it the focus.
  WindowKeys(HWND window, std::vector<HWND> order, HWND select_all);

  // True when `message` was one of the window's keys, now handled.
  bool Handle(const MSG& message);

 private:
  void MoveFocus(bool backward);

  HWND window_;
  std::vector<HWND> order_;
  HWND select_all_;
};

}  // namespace quorlin
