/*
 * Switches the Windows console's output code page to UTF-8 for one session and restores it
 * afterwards; on other systems it only tells whether standard error is a terminal.
 */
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
  // A zero code page means the query failed, for example with no console attached, so nothing is
  // switched here and the destructor restores nothing.
  if (output_code_page_ != 0) SetConsoleOutputCP(CP_UTF8);
}

ConsoleSession::~ConsoleSession() {
  if (output_code_page_ != 0) SetConsoleOutputCP(output_code_page_);
}

bool StandardErrorShowsProgress() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

#else

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

bool StandardErrorShowsProgress() { return ::isatty(STDERR_FILENO) != 0; }

#endif

}  // namespace quorlin::cli
