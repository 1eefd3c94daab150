#include "frontends/win32/event_pump.h"

namespace quorlin {

void WindowEventPump::Dispatch() {
  MSG message;
  while (!stopped_) {
    // The cheapest look first, since most calls find nothing waiting: under
    // Wine every look at the queue is a round trip to its server, and this
    // one costs about two thirds of a PeekMessageW.
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return;
    // A look that leaves the message where it is, so a quit request stays
    // for the main loop.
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
