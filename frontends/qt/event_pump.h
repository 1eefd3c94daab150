#pragma once

namespace quorlin {

// The blend's pump: lets the window dispatch its pending events while a
// blend runs, one call per byte. A dispatch costs about as much as a check
// for pending events does, and a blend makes some 35,000 calls, so only
// every kCallsPerDispatch-th call dispatches: a pending event waits for a few
// hundred bytes of blending, microseconds, and the blend stays far faster
// than the events it serves.
//
// A quit request is left for the main event loop, and once the window is
// closed the pump returns at once.
class WindowEventPump {
 public:
  static constexpr unsigned kCallsPerDispatch = 256;

  void operator()() {
    if (++calls_ % kCallsPerDispatch != 1) return;
    Dispatch();
  }

  // From the window's close: no event is dispatched any more.
  void Stop() { stopped_ = true; }

 private:
  void Dispatch();

  unsigned calls_ = 0;
  bool stopped_ = false;
};

}  // namespace quorlin
