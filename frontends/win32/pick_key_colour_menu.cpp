#include "frontends/win32/pick_key_colour_menu.h"

#include <optional>

#include "core/batch/batch_window_texts.h"
#include "core/form/key_colour_pick.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/panel_view.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {

PickKeyColourMenu::PickKeyColourMenu(HWND window, const PanelView& overlay, ColourButton& picker)
    : window_(window), overlay_(overlay), picker_(picker) {}

void PickKeyColourMenu::Offer(POINT screen_point) {
  // A menu asked for from the keyboard has no pixel to point at.
  if (screen_point.x == -1) return;
  // The point is kept from the click: the pointer may move on while the
  // menu is open, and the user meant the pixel they right-clicked.
  POINT point = screen_point;
  ScreenToClient(overlay_.hwnd(), &point);
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  constexpr UINT kPick = 1;
  constexpr UINT kBatch = 2;
  AppendMenuW(menu, MF_STRING, kPick, Utf8ToWide(kPickKeyColourText).c_str());
  if (open_batch) AppendMenuW(menu, MF_STRING, kBatch, Utf8ToWide(kBatchMenuText).c_str());
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                       screen_point.x, screen_point.y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen == kPick) RunHandler([this, point] { PickAt(point); });
  if (chosen == kBatch && open_batch) RunHandler([this] { open_batch(); });
}

void PickKeyColourMenu::PickAt(POINT point) {
  // The panel window shows each buffer pixel as a factor x factor square.
  if (point.x < 0 || point.y < 0) return;
  if (const std::optional<ColourValue> colour =
          overlay_.panel().PixelColour(point.x / overlay_.factor(), point.y / overlay_.factor()))
    picker_.set_colour_value(*colour);
}

}  // namespace quorlin
