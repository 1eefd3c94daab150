#pragma once

#include <windows.h>

#include <functional>

namespace quorlin::testing {

// Runs a function from inside the thread's message queue: whichever loop
// dispatches next (the main loop, a blend's pump, a message box's modal
// loop) runs it, as it would run a click the user made meanwhile.
class QueuedTask {
 public:
  static void Post(std::function<void()> task);
  // Dispatches everything waiting, as the main loop would between events;
  // a quit request is taken out of the queue and returned (-1 when none).
  static int Drain();
};

}  // namespace quorlin::testing
