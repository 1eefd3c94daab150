#pragma once

#include <windows.h>

#include <functional>

namespace quorlin {

// The blend's pump: dispatches the messages waiting in the window thread's
// queue, so the window stays alive while a blend runs. How often the blend
// calls it is the core's rule; every call here dispatches.
//
// A quit request is left queued for the main message loop, which alone
// ends the program, and once the window is closed the pump returns at
// once: nothing is left to dispatch to.
class WindowEventPump {
 public:
  // `dispatch` hands one message on exactly as the main loop does, keyboard
  // handling (Tab, Esc) included.
  explicit WindowEventPump(std::function<void(MSG&)> dispatch) : dispatch_(std::move(dispatch)) {}

  void Dispatch();

  // From the window's destruction: no message is dispatched any more.
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 private:
  std::function<void(MSG&)> dispatch_;
  bool stopped_ = false;
};

}  // namespace quorlin
