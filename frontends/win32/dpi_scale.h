#pragma once

#include <windows.h>

namespace quorlin {

// The form places everything in pixels at 96 dots per inch; a window on a
// screen of another density scales every place and size by the same ratio.
// Pictures are scaled by a whole factor only, so each of their pixels
// becomes a sharp square block rather than a blur.
class DpiScale {
 public:
  static constexpr int kFormDpi = 96;

  explicit DpiScale(int dpi = kFormDpi) : dpi_(dpi < kFormDpi / 4 ? kFormDpi : dpi) {}
  static DpiScale Of(HWND window) { return DpiScale(static_cast<int>(GetDpiForWindow(window))); }

  int dpi() const { return dpi_; }
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, kFormDpi); }
  RECT Scale(int left, int top, int width, int height) const {
    return {Scale(left), Scale(top), Scale(left) + Scale(width), Scale(top) + Scale(height)};
  }
  // 1 up to 191 dpi, 2 from 192 (200 %), and so on: never below 1, never
  // so large that the picture outgrows the place the form gives it.
  int PictureFactor() const { return dpi_ < 2 * kFormDpi ? 1 : dpi_ / kFormDpi; }

 private:
  int dpi_;
};

}  // namespace quorlin
