#pragma once

#include <windows.h>

namespace quorlin {

// The window procedure of a window class whose windows are each one C++
// object: `Window` has a private `HWND hwnd_` and a `HandleMessage(UINT,
// WPARAM, LPARAM)`, and befriends this function. The object comes as the
// last argument of CreateWindowExW and is kept in the window's
// GWLP_USERDATA from WM_NCCREATE, the first message that carries it, to
// WM_NCDESTROY, the last one: the object learns its handle before its
// handler sees any message, and forgets it once the window is gone, so a
// view that outlives its window never touches a dead handle. Messages
// outside those two go to the system's default.
template <typename Window>
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return window->HandleMessage(message, wparam, lparam);
}

}  // namespace quorlin
