#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/image/image.h"
#include "core/preview/preview_geometry.h"
#include "core/preview/preview_layers.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

// The picture area of the preview window, a child window of its own: draws
// the core's layers (the latest picture over its part of the full-size
// picture's area, and beneath a part the last picture of the whole) by the
// core's view geometry. The wheel zooms around the pointer, a drag pans,
// `1` shows 100 %, `0` or Ctrl+0 fits the window, + and - zoom around the
// centre. It keeps fitting while it is resized until the user zooms.
class PreviewCanvas {
 public:
  PreviewCanvas() = default;
  ~PreviewCanvas();
  PreviewCanvas(const PreviewCanvas&) = delete;
  PreviewCanvas& operator=(const PreviewCanvas&) = delete;

  bool Create(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }

  // `image` covers `part` of the picture of `full` size: all of it at any
  // reduced size, or a part at the picture's own size.
  void ShowPicture(Image image, PixelSize full, const PicturePart& part);
  void Fit();
  void ActualSize();
  // `steps` zoom steps in (> 0) or out (< 0), around the canvas point (x, y).
  void Zoom(int steps, double x, double y);
  void Pan(double dx, double dy);
  // The view's keys: `1` 100 %, `0` (with or without Ctrl) fit, + and -
  // zoom around the centre. False for any other key.
  bool ViewKey(WPARAM key);

  const PreviewView& view() const { return view_; }
  PixelSize full() const { return layers_.full(); }
  // The latest picture and its part; none before the first.
  const std::optional<Image>& image() const;
  PicturePart part() const;
  // The picture pixels the canvas shows any part of.
  PicturePart Visible() const { return VisiblePixels(view_, full(), WindowSize()); }
  CanvasState state() const { return {full(), view_, Visible()}; }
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
  bool OnSetCursor();
  PixelSize WindowSize() const;
  void SetView(const PreviewView& view, bool fitted);
  // A picture as the window system draws it: a device-independent bitmap
  // of the image, selected into its own memory device context (null when
  // memory or handles ran out: the picture is then not drawn rather than
  // drawn wrong).
  class Drawn {
   public:
    explicit Drawn(Image image);
    ~Drawn() { Free(); }
    Drawn(Drawn&& other) noexcept;
    Drawn& operator=(Drawn&& other) noexcept;

    const std::optional<Image>& image() const { return image_; }
    HDC dc() const { return dc_; }

   private:
    void Free();

    std::optional<Image> image_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ dc_previous_ = nullptr;
  };
  // Draws the part of the layer that lies in the window.
  void Draw(HDC dc, const PreviewLayers<Drawn>::Layer& layer) const;

  HWND hwnd_ = nullptr;
  PreviewLayers<Drawn> layers_;
  PreviewView view_;
  bool fitted_ = true;
  bool dragging_ = false;
  bool picking_ = false;
  POINT drag_from_{};
  // Wheel turns of less than one notch, summed until they make one.
  int wheel_delta_ = 0;
};

}  // namespace quorlin
