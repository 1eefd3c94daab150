#include "frontends/win32/window_keys.h"

#include <utility>

namespace quorlin {

WindowKeys::WindowKeys(HWND window, std::vector<HWND> order, HWND select_all)
    : window_(window), order_(std::move(order)), select_all_(select_all) {}

bool WindowKeys::Handle(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  switch (message.wParam) {
    case VK_ESCAPE:
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return true;
    case VK_TAB:
      MoveFocus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return true;
  }
  return false;
}

void WindowKeys::MoveFocus(bool backward) {
  if (order_.empty()) return;
  const HWND focused = GetFocus();
  int at = -1;
  for (int index = 0; index < static_cast<int>(order_.size()); ++index)
    if (order_[index] == focused) at = index;
  const int count = static_cast<int>(order_.size());
  // From no control in the list, Tab goes to the first and Shift+Tab to
  // the last.
  int next = at < 0 ? (backward ? count - 1 : 0) : (at + (backward ? count - 1 : 1)) % count;
  // A hidden or disabled control is passed over, as the dialog manager
  // does; with none to take the focus it stays where it is.
  for (int tried = 0; !IsWindowVisible(order_[next]) || !IsWindowEnabled(order_[next]); ++tried) {
    if (tried == count) return;
    next = (next + (backward ? count - 1 : 1)) % count;
  }
  const HWND target = order_[next];
  // Keyboard use shows the focus rectangle from now on.
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  SetFocus(target);
  if (target == select_all_) SendMessageW(target, EM_SETSEL, 0, -1);
}

}  // namespace quorlin
