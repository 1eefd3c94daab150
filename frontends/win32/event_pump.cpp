#include "frontends/win32/event_pump.h"

namespace quorlin {

void WindowEventPump::Dispatch() {
  MSG message;
  while (!stopped_) {
    // A look first, so a quit request stays where the main loop finds it.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) || message.message == WM_QUIT) return;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {
      // Posted by a message sent to us during the second look: put it back.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    dispatch_(message);
  }
}

}  // namespace quorlin
