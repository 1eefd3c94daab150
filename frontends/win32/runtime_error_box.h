#pragma once

#include "core/form/runtime_error_report.h"

namespace quorlin {

// Shows the run-time error box (no owner window, title "错误", the error
// icon, one OK button) and, once it is closed, ends the program with exit
// code -1. Never returns.
[[noreturn]] void ReportRuntimeErrorAndExit(const RuntimeError& error);

// Runs a message handler. A run-time error raised anywhere inside it,
// however deep in nested dispatch, is reported here, at the handler's edge,
// so that no exception ever travels through the system's frames between a
// window procedure and the message loop.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    handler();
  } catch (const RuntimeError& error) {
    ReportRuntimeErrorAndExit(error);
  }
}

}  // namespace quorlin
