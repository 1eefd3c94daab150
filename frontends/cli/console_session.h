#pragma once

namespace quorlin::cli {

// The console as quorlin-cli needs it, for the length of the run.
//
// On Windows the console shows text in its own code page, not UTF-8, and
// draws escape codes as characters unless asked to read them; the session
// switches the output code page to UTF-8 (our messages hold file names in
// UTF-8) and turns on escape processing for standard error, so that the
// progress bar redraws in place. The console belongs to the shell that
// started us too, so both settings go back to what they were when the
// session ends. On Linux there is nothing to set up.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
#ifdef _WIN32
  unsigned output_code_page_ = 0;
  unsigned long error_mode_ = 0;
  bool error_mode_changed_ = false;
#endif
};

// True when standard error is a terminal that redraws the progress bar's
// line in place: on Windows a console with escape processing on (a pipe,
// a file or the NUL device is none, although the C runtime calls NUL a
// terminal).
bool StandardErrorShowsProgress();

}  // namespace quorlin::cli
