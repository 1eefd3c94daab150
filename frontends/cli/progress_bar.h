#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quorlin::cli {

// One line on a terminal: a bar, pictures done of the total, the rate and
// the time left, redrawn in place. The caller serialises the calls.
//
// The line is redrawn with a carriage return and cleared with spaces, no
// terminal escapes: every console obeys those, while escape codes are text
// to a Windows console whose escape processing is off (as before Windows 10
// and in Wine's console) and to some terminals.
class ProgressBar {
 public:
  explicit ProgressBar(std::size_t total);

  // The line for `done` pictures at `elapsed` seconds, without the carriage
  // return; public so that it can be tested.
  static std::string Line(std::size_t done, std::size_t total, double elapsed_seconds);

  // Redraws the line (at most ten times a second, and always for the last
  // picture).
  void Update(std::size_t done);
  // Clears the line, so a message can take its place; Update draws it again.
  void Clear();

  // What Update writes to draw `line` over one `drawn_length` long, and what
  // Clear writes to blank that; public so that they can be tested.
  static std::string Redraw(const std::string& line, std::size_t drawn_length);
  static std::string Blank(std::size_t drawn_length);

 private:
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool drawn_ = false;
  std::size_t drawn_length_ = 0;
};

}  // namespace quorlin::cli
