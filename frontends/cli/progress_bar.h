#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quorlin::cli {

// One line on a terminal: a bar, pictures done of the total, the rate and
// the time left, redrawn in place. The caller serialises the calls.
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

 private:
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool drawn_ = false;
};

}  // namespace quorlin::cli
