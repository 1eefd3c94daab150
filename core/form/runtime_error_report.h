#pragma once

#include <string>

#include "core/engine/runtime_error.h"

namespace quorlin {

// The start's own run-time errors, which have no code.
inline constexpr char kMessageFormUnreadable[] = "载入窗口模板数据段出错!";
inline constexpr char kMessageWindowNotCreated[] = "载入启动窗口失败";

// The title of the run-time error box.
inline constexpr char kRuntimeErrorTitle[] = "错误";

// The text of the run-time error box: what happened, the code when there is
// one, and the message, every line ending in "\r\n".
std::string FormatRuntimeErrorReport(const RuntimeError& error);

}  // namespace quorlin
