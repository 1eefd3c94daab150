#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <functional>
#include <string>

#include "core/engine/conversions.h"

namespace quorlin {

// 颜色选择器1: a push button that shows its colour as a swatch and, when
// pressed, lets the user choose another in the system's colour dialog. Its
// tooltip names the value. The button keeps the system's own look; the
// swatch is drawn over it after the system has drawn the face.
class ColourButton {
 public:
  explicit ColourButton(ColourValue colour) : colour_(colour) {}

  bool Create(HWND parent, int id, const RECT& place);
  HWND hwnd() const { return hwnd_; }

  // Red in the low byte, green in the next, blue in the third: the same
  // layout as a COLORREF.
  ColourValue colour_value() const { return colour_; }
  void set_colour_value(ColourValue colour);
  // Called with every new colour, the start colour included.
  void set_on_change(std::function<void(ColourValue)> on_change);

  // The text the tooltip holds for the button, as the system gives it back.
  std::wstring ShownTooltip() const;

  // The parent hands these on from its own messages.
  void Choose();
  LRESULT OnCustomDraw(const NMCUSTOMDRAW& draw) const;

 private:
  void UpdateTooltip();

  ColourValue colour_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  bool tool_added_ = false;
  std::wstring tooltip_text_;
  std::function<void(ColourValue)> on_change_;
  std::array<COLORREF, 16> custom_colours_{};
};

}  // namespace quorlin
