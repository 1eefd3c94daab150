#pragma once

#include <windows.h>

#include <functional>

namespace quorlin {

class ColourButton;
class PanelView;

// The subject panel's context menu with its entry "取此处颜色为关键色":
// choosing it sets the colour picker to the colour of the pixel that was
// right-clicked, as the panel shows it, exactly as if the user had chosen
// that colour in the colour dialog. The window hands on the panel's
// context menu.
class PickKeyColourMenu {
 public:
  // `window` owns the menu; `overlay` is the subject panel's view.
  PickKeyColourMenu(HWND window, const PanelView& overlay, ColourButton& picker);

  // Offers the menu where the panel was right-clicked, at `screen_point`.
  void Offer(POINT screen_point);

  // Opens the batch window; when set, the menu offers it after the pick.
  std::function<void()> open_batch;

  // Gives the picker the colour of the panel's pixel at `point` (in the
  // panel window's own coordinates, as the screen shows it); nothing
  // outside the panel.
  void PickAt(POINT point);

 private:
  HWND window_;
  const PanelView& overlay_;
  ColourButton& picker_;
};

}  // namespace quorlin
