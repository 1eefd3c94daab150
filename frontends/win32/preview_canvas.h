#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/composite/image.h"
#include "core/preview/preview_geometry.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

// The picture area of the preview window, a child window of its own: shows
// the latest picture over the whole full-size picture's area by the core's
// view geometry. The wheel zooms around the pointer, a drag pans, `1`
// shows 100 %, `0` or Ctrl+0 fits the window, + and - zoom around the
// centre. It keeps fitting while it is resized until the user zooms.
class PreviewCanvas {
 public:
  PreviewCanvas() = default;
  ~PreviewCanvas();
  PreviewCanvas(const PreviewCanvas&) = delete;
  PreviewCanvas& operator=(const PreviewCanvas&) = delete;

  bool Create(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }

  // `image` covers the whole picture of `full` size, at any reduced size.
  void ShowPicture(Image image, PixelSize full);
  void Fit();
  void ActualSize();
  // `steps` zoom steps in (> 0) or out (< 0), around the canvas point (x, y).
  void Zoom(int steps, double x, double y);
  void Pan(double dx, double dy);

  const PreviewView& view() const { return view_; }
  PixelSize full() const { return full_; }
  const std::optional<Image>& image() const { return image_; }
  bool fitted() const { return fitted_; }
  // While picking, a left click reports its picture pixel instead of
  // starting a drag.
  void set_picking(bool picking) { picking_ = picking; }

  // A click while picking, on the full-size picture's pixel (x, y).
  std::function<void(std::int32_t x, std::int32_t y)> on_picked;
  // The view's scale or position changed.
  std::function<void()> on_view_changed;

 private:
  friend LRESULT CALLBACK WindowProcedure<PreviewCanvas>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnPaint();
  void OnSize();
  void OnWheel(int delta, POINT screen_point);
  void OnButtonDown(POINT point);
  void OnMouseMove(POINT point);
  void OnButtonUp();
  bool OnKey(WPARAM key);
  bool OnSetCursor();
  PixelSize WindowSize() const;
  void SetView(const PreviewView& view, bool fitted);
  // Copies the picture into a bitmap the window system can stretch.
  void PrepareBitmap();
  void FreeBitmap();

  HWND hwnd_ = nullptr;
  std::optional<Image> image_;
  // The image as a device-independent bitmap, selected into its own memory
  // device context; null when there is nothing to draw.
  HBITMAP bitmap_ = nullptr;
  HDC bitmap_dc_ = nullptr;
  HGDIOBJ bitmap_dc_previous_ = nullptr;
  PixelSize full_;
  PreviewView view_;
  bool fitted_ = true;
  bool dragging_ = false;
  bool picking_ = false;
  POINT drag_from_{};
  // Wheel turns of less than one notch, summed until they make one.
  int wheel_delta_ = 0;
};

}  // namespace quorlin
