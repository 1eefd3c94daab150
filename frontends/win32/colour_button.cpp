/*
 * Shows a colour as a swatch painted over a standard push button and lets the user pick another in
 * the system's colour dialog, with a tooltip that shows the colour's hex text. Create makes the
 * button and a tooltip popup owned by the parent. The parent must pass the button's clicks to
 * Choose and its custom-draw notices to OnCustomDraw. Each way the colour changes goes through
 * set_colour_value, which refreshes the tooltip, repaints the swatch and calls the change
 * callback.
 */
#include "frontends/win32/colour_button.h"

#include <commdlg.h>

#include "core/form/main_form.h"
#include "frontends/win32/unique_handle.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

// The dialog's title is the form's; the system's dialog has no field for
// it, so it is set once the dialog exists.
UINT_PTR CALLBACK ColourDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  // WM_INITDIALOG's lparam is the CHOOSECOLORW given to ChooseColorW, so lCustData is the title
  // pointer that Choose stored, still alive while the dialog runs.
  if (message == WM_INITDIALOG) {
    const auto* choose = reinterpret_cast<const CHOOSECOLORW*>(lparam);
    SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(choose->lCustData));
  }
  return 0;  // the dialog's own handling for everything
}

}  // namespace

bool ColourButton::Create(HWND parent, int id, const RECT& place) {
  hwnd_ = CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, place.left,
                          place.top, place.right - place.left, place.bottom - place.top, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) return false;
  // If the tooltip cannot be made, tooltip_ stays null and UpdateTooltip and ShownTooltip do
  // nothing.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
  UpdateTooltip();
  return true;
}

void ColourButton::set_colour_value(ColourValue colour) {
  colour_ = colour;
  UpdateTooltip();
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
  // Runs even when the new colour equals the old one.
  if (on_change_) on_change_(colour_);
}

void ColourButton::set_on_change(std::function<void(ColourValue)> on_change) {
  on_change_ = std::move(on_change);
  if (on_change_) on_change_(colour_);
}

void ColourButton::UpdateTooltip() {
  if (tooltip_ == nullptr) return;
  tooltip_text_ = Utf8ToWide(ColourHexText(colour_));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  // With TTF_IDISHWND, uId is the button's handle and hwnd is its parent; TTF_SUBCLASS lets the
  // tooltip watch the button's mouse messages itself.
  tool.hwnd = GetParent(hwnd_);
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = tooltip_text_.data();
  // Adding the tool again would add a second one beside the first, whose
  // old text the tooltip keeps showing: it is added once, then updated.
  if (tool_added_) {
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  // A failed add leaves tool_added_ false, so the next update tries the add again.
  tool_added_ = SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
}

std::wstring ColourButton::ShownTooltip() const {
  if (tooltip_ == nullptr) return {};
  // The buffer holds 80 wide characters including the terminator, so longer text comes back cut
  // off.
  std::array<wchar_t, 80> text{};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = GetParent(hwnd_);
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = text.data();
  SendMessageW(tooltip_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  return text.data();
}

void ColourButton::Choose() {
  const std::wstring title = Utf8ToWide(kKeyColourDialogTitle);
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = GetParent(hwnd_);
  // The mask keeps the red, green and blue bytes and clears the top byte.
  choose.rgbResult = static_cast<COLORREF>(colour_) & 0xFFFFFF;
  // custom_colours_ lives in the button, so custom colours defined in the dialog are there again
  // the next time it opens.
  choose.lpCustColors = custom_colours_.data();
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  choose.lCustData = reinterpret_cast<LPARAM>(title.c_str());
  choose.lpfnHook = ColourDialogHook;
  // A cancel leaves the colour as it is and fires no change.
  if (ChooseColorW(&choose)) set_colour_value(static_cast<ColourValue>(choose.rgbResult & 0xFFFFFF));
}

LRESULT ColourButton::OnCustomDraw(const NMCUSTOMDRAW& draw) const {
  // Asking for post-paint lets the system draw the face, frame and focus first, so the swatch
  // lands on top.
  if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
  if (draw.dwDrawStage != CDDS_POSTPAINT) return CDRF_DODEFAULT;
  // Inside the face, clear of the frame and the focus rectangle.
  RECT swatch = draw.rc;
  // Five form pixels scaled to the window's dpi: 5 at 96 dpi, 10 at 192.
  const int inset = MulDiv(5, static_cast<int>(GetDpiForWindow(hwnd_)), 96);
  InflateRect(&swatch, -inset, -inset);
  const UniqueBrush fill(CreateSolidBrush(static_cast<COLORREF>(colour_) & 0xFFFFFF));
  FillRect(draw.hdc, &swatch, fill.get());
  FrameRect(draw.hdc, &swatch, GetSysColorBrush(COLOR_BTNSHADOW));
  return CDRF_DODEFAULT;
}

}  // namespace quorlin
