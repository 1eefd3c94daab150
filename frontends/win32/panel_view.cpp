#include "frontends/win32/panel_view.h"

#include "frontends/win32/window_class.h"

namespace quorlin {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinPanel";

bool RegisterPanelClass(WNDPROC procedure) {
  WindowClassTraits traits;
  traits.name = kClassName;
  traits.procedure = procedure;
  // The result panel opens the preview on a double-click, which the system
  // reports only to a class that asks for it.
  traits.style = CS_DBLCLKS;
  traits.cursor = LoadCursorW(nullptr, IDC_ARROW);
  // Every pixel comes from the buffer: no background to erase first.
  return RegisterWindowClass(traits);
}

}  // namespace

PanelView::PanelView(DrawPanel& panel) : panel_(panel) {
  panel_.set_on_change([this] {
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
  });
}

PanelView::~PanelView() {
  panel_.set_on_change(nullptr);
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool PanelView::Create(HWND parent, int left, int top, int factor) {
  if (!RegisterPanelClass(&WindowProcedure<PanelView>)) return false;
  factor_ = factor;
  CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, left, top,
                  panel_.Width() * factor, panel_.Height() * factor, parent, nullptr, ThisModule(), this);
  return hwnd_ != nullptr;
}

void PanelView::Place(int left, int top, int factor) {
  factor_ = factor;
  if (hwnd_ == nullptr) return;
  SetWindowPos(hwnd_, nullptr, left, top, panel_.Width() * factor, panel_.Height() * factor,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT PanelView::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDBLCLK:
      // Without a handler the second click is an ordinary press, as it is
      // for a class without double-clicks.
      if (!on_double_click_) return HandleMessage(WM_LBUTTONDOWN, wparam, lparam);
      on_double_click_();
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void PanelView::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd_, &paint);
  const int width = panel_.Width();
  const int height = panel_.Height();
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  bitmap_.assign(stride * static_cast<std::size_t>(height), 0);
  const auto content = panel_.content();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = content.data() + static_cast<std::size_t>(y) * width * 3;
    std::uint8_t* to = bitmap_.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top first, as the buffer holds them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (factor_ == 1) {
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bitmap_.data(), &info, DIB_RGB_COLORS);
  } else {
    // Nearest neighbour: each pixel a sharp factor x factor square.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, width * factor_, height * factor_, 0, 0, width, height, bitmap_.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  EndPaint(hwnd_, &paint);
}

}  // namespace quorlin
