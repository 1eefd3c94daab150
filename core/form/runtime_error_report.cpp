/*
 * Builds the error box's text from a heading, a code line only when the error carries a code, and
 * the message, each ending in CRLF.
 */
#include "core/form/runtime_error_report.h"

namespace quorlin {

std::string FormatRuntimeErrorReport(const RuntimeError& error) {
  std::string text = "运行时出错!\r\n\r\n";
  if (error.code()) text += "错误代码：" + std::to_string(*error.code()) + "\r\n\r\n";
  text += "错误信息：" + error.message() + "\r\n";
  return text;
}

}  // namespace quorlin
