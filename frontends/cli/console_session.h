#pragma once

namespace quorlin::cli {

// The console as quorlin-cli needs it, for the length of the run.
//
// On Windows the console shows text in its own code page, not UTF-8; the
// session switches the output code page to UTF-8 (our messages hold file
// names in UTF-8). The console belongs to the shell that started us too, so
// the code page goes back to what it was when the session ends. On Linux
// there is nothing to set up.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
#ifdef _WIN32
  unsigned output_code_page_ = 0;
#endif
};

// True when standard error is a terminal, where the progress bar redraws
// its line in place: on Windows a console (a pipe, a file or the NUL device
// is none, although the C runtime calls NUL a terminal).
bool StandardErrorShowsProgress();

}  // namespace quorlin::cli
