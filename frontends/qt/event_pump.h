#pragma once

namespace quorlin {

// The window's ProcessPendingEvents: dispatches the pending events each time
// it is called. The compositing commands decide how often a blend calls it.
//
// A quit request is left for the main event loop, and once the window is
// closed the pump returns at once.
class WindowEventPump {
 public:
  void operator()() { Dispatch(); }

  // From the window's close: no event is dispatched any more.
  void Stop() { stopped_ = true; }

 private:
  void Dispatch();

  bool stopped_ = false;
};

}  // namespace quorlin
