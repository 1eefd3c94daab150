#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/panel/draw_panel.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

// A picture panel on screen: a child window of its own (drop targets are
// registered per window) that paints a DrawPanel's content buffer and holds
// no picture logic. Each buffer pixel is shown as a square of `factor`
// screen pixels, copied without smoothing, so the picture stays sharp on
// screens of any density.
//
// The panel belongs to the main window's FormWindow, which outlives the
// view: a command that runs while the window is being closed still finds
// its panel.
class PanelView {
 public:
  explicit PanelView(DrawPanel& panel);
  ~PanelView();
  PanelView(const PanelView&) = delete;
  PanelView& operator=(const PanelView&) = delete;

  // Creates the panel's window in `parent` with its top-left corner at
  // (left, top), sized for `factor`.
  bool Create(HWND parent, int left, int top, int factor);
  // Moves the window and shows every buffer pixel as factor x factor.
  void Place(int left, int top, int factor);

  HWND hwnd() const { return hwnd_; }
  DrawPanel& panel() { return panel_; }
  const DrawPanel& panel() const { return panel_; }
  int factor() const { return factor_; }
  // Runs on a double-click with the left button; a panel without one
  // treats the second click as the first.
  void set_on_double_click(std::function<void()> on_double_click) { on_double_click_ = std::move(on_double_click); }

 private:
  friend LRESULT CALLBACK WindowProcedure<PanelView>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnPaint();

  DrawPanel& panel_;
  HWND hwnd_ = nullptr;
  int factor_ = 1;
  std::function<void()> on_double_click_;
  // The buffer in the device-independent bitmap's layout: blue, green,
  // red, rows padded to four bytes.
  std::vector<std::uint8_t> bitmap_;
};

}  // namespace quorlin
