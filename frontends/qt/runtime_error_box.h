#pragma once

#include <functional>
#include <string>

#include "core/form/runtime_error_report.h"

namespace quorlin {

// Shows the run-time error box (no owner window, title "错误", the error
// icon, one OK button) and, once it is closed, ends the program with
// status 255. Never returns.
[[noreturn]] void ReportRuntimeErrorAndExit(const RuntimeError& error);

// Runs an event handler. A run-time error raised anywhere inside it, however
// deep in nested event dispatch, is reported here, at the handler's edge, so
// that no exception ever travels through Qt's event loop.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    handler();
  } catch (const RuntimeError& error) {
    ReportRuntimeErrorAndExit(error);
  }
}

}  // namespace quorlin
