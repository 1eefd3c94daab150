#include "frontends/qt/event_pump.h"

#include <QCoreApplication>

namespace quorlin {

void WindowEventPump::Dispatch() {
  if (stopped_) return;
  // Qt handles a quit request by marking the main event loop for exit, so
  // dispatching it here still ends the program from the main loop, after the
  // running command has finished.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace quorlin
