#include "frontends/cli/console_session.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorlin::cli {

#ifdef _WIN32

ConsoleSession::ConsoleSession() {
  output_code_page_ = GetConsoleOutputCP();
  if (output_code_page_ != 0) SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) &&
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    error_mode_ = mode;
    error_mode_changed_ = true;
  }
}

ConsoleSession::~ConsoleSession() {
  if (error_mode_changed_) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), error_mode_);
  if (output_code_page_ != 0) SetConsoleOutputCP(output_code_page_);
}

bool StandardErrorShowsProgress() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#else

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

bool StandardErrorShowsProgress() { return ::isatty(STDERR_FILENO) != 0; }

#endif

}  // namespace quorlin::cli
