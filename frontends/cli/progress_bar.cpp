/*
 * Draws and erases a one-line progress report on standard error. Update builds the text with Line,
 * writes it over the previous line with Redraw and records its length, which Clear later needs to
 * blank it with Blank. The drawn flag and length tie these together, and Update throttles itself
 * by the time of the last draw.
 */
#include "frontends/cli/progress_bar.h"

#include <cstdio>

namespace quorlin::cli {
namespace {

constexpr int kBarWidth = 24;

std::string Duration(double seconds) {
  // Rounded to the nearest second: 59.6 gives "1:00", 3725.4 gives "1:02:05".
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::size_t total)
    : total_(total), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

std::string ProgressBar::Line(std::size_t done, std::size_t total, double elapsed) {
  // An empty total shows a full bar. With 5 of 20 done, 5 × 24 / 20 gives 6 '#' and 18 '.'.
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
                     std::to_string(done) + "/" + std::to_string(total);
  // The rate and time left appear only once something is done and time has passed, so there is no
  // division by zero. Five done in ten seconds of twenty gives "0.5/s  0:30 left".
  if (done > 0 && elapsed > 0) {
    const double rate = done / elapsed;
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f/s  %s left", rate, Duration((total - done) / rate).c_str());
    line += text;
  }
  return line;
}

void ProgressBar::Update(std::size_t done) {
  const auto now = std::chrono::steady_clock::now();
  // The first draw and any draw with every picture done always go through; others wait until 100
  // ms have passed since the last.
  if (drawn_ && done < total_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::string line = Line(done, total_, elapsed);
  std::fputs(Redraw(line, drawn_length_).c_str(), stderr);
  std::fflush(stderr);
  drawn_length_ = line.size();
}

void ProgressBar::Clear() {
  // Nothing is written when no line is on screen, so a message on an untouched terminal is not
  // preceded by a stray carriage return.
  if (!drawn_) return;
  std::fputs(Blank(drawn_length_).c_str(), stderr);
  drawn_ = false;
  drawn_length_ = 0;
}

std::string ProgressBar::Redraw(const std::string& line, std::size_t drawn_length) {
  // Spaces cover what a longer earlier line left.
  return "\r" + line + std::string(drawn_length > line.size() ? drawn_length - line.size() : 0, ' ');
}

std::string ProgressBar::Blank(std::size_t drawn_length) { return "\r" + std::string(drawn_length, ' ') + "\r"; }

}  // namespace quorlin::cli
