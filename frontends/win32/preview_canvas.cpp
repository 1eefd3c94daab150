/*
 * Shows image layers in a child window and turns the mouse wheel, drags, clicks and keys into view
 * changes. ShowPicture wraps each Image in a Drawn, which copies the image's rows into a bitmap
 * section kept selected in its own memory device context. OnPaint composes the beneath layer and
 * then the latest off screen, and Draw stretches only the region of each that falls in the window.
 * Every view change passes through SetView, which records whether the view is fitted, repaints and
 * calls on_view_changed. Create passes `this` as the creation parameter and then tests hwnd_, so
 * hwnd_ is filled in while the window is created.
 */
#include "frontends/win32/preview_canvas.h"

#include "frontends/win32/window_class.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace quorlin {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinPreviewCanvas";

bool RegisterCanvasClass(WNDPROC procedure) {
  WindowClassTraits traits;
  traits.name = kClassName;
  traits.procedure = procedure;
  // The cursor is chosen in WM_SETCURSOR (a hand, or a cross while
  // picking), and the paint fills what the picture leaves free.
  return RegisterWindowClass(traits);
}

// A device-independent bitmap's row length for `width` pixels of
// `channels` bytes: padded to four bytes.
std::size_t DibStride(std::int32_t width, int channels) {
  // Adding 3 and clearing the low two bits rounds up to a multiple of four: 5 pixels of 3 bytes
  // give 15 + 3 = 18, masked to 16.
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) + 3) & ~std::size_t{3};
}

// The header of a top-down bitmap of the image: blue, green, red bytes, or
// one grey byte with a palette of its 256 levels.
struct BitmapHeader {
  BITMAPINFOHEADER header;
  // Used only for one-channel images; each RGBQUAD holds blue, green, red and a reserved byte, so
  // equal bytes give a grey.
  RGBQUAD colours[256];
};

BitmapHeader BitmapInfoOf(const Image& image) {
  BitmapHeader info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = image.width;
  info.header.biHeight = -image.height;  // rows top first, as the image holds them
  info.header.biPlanes = 1;
  // Drawn builds a bitmap only for 1 or 3 channels, so this is 8 or 24 bits.
  info.header.biBitCount = static_cast<WORD>(image.channels * 8);
  info.header.biCompression = BI_RGB;
  if (image.channels == 1) {
    // With three channels this stays zero and the palette is ignored.
    info.header.biClrUsed = 256;
    for (int level = 0; level < 256; ++level) {
      const auto byte = static_cast<BYTE>(level);
      info.colours[level] = {byte, byte, byte, 0};
    }
  }
  return info;
}

}  // namespace

PreviewCanvas::~PreviewCanvas() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool PreviewCanvas::Create(HWND parent, int id) {
  if (!RegisterCanvasClass(&WindowProcedure<PreviewCanvas>)) return false;
  CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0,
                  0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), this);
  return hwnd_ != nullptr;
}

void PreviewCanvas::ShowPicture(Image image, PixelSize full, const PicturePart& part) {
  // When Show reports true, the view is refitted while fitted_ holds and otherwise held in the
  // window for the new full size; the repaint below happens either way.
  if (layers_.Show(Drawn(std::move(image)), full, part)) {
    if (fitted_) {
      Fit();
    } else {
      SetView(HeldInWindow(view_, full, WindowSize()), false);
    }
  }
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
}

const std::optional<Image>& PreviewCanvas::image() const {
  // A static empty optional, so a reference can still be returned when there is no layer yet.
  static const std::optional<Image> none;
  return layers_.latest() != nullptr ? layers_.latest()->picture.image() : none;
}

PicturePart PreviewCanvas::part() const { return layers_.latest() != nullptr ? layers_.latest()->part : PicturePart{}; }

PreviewCanvas::Drawn::Drawn(Image image) : image_(std::move(image)) {
  // Other channel counts or an empty size leave bitmap_ and dc_ null: the image is kept, but dc()
  // is null and Draw skips the layer.
  if (image_->channels != 1 && image_->channels != 3) return;
  if (image_->width <= 0 || image_->height <= 0) return;
  // A section, whose memory is ours to fill, drawn by StretchBlt in plain
  // window coordinates.
  const BitmapHeader info = BitmapInfoOf(*image_);
  void* bits = nullptr;
  // The device context argument is only consulted for DIB_PAL_COLORS, so null serves here.
  bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  // The context is made only once the bitmap and its memory both exist; if either step failed,
  // Free releases whatever was made.
  if (bitmap_ != nullptr && bits != nullptr) dc_ = CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) {
    Free();
    return;
  }
  // The previous object is kept so that Free can put it back before the context and bitmap are
  // deleted.
  dc_previous_ = SelectObject(dc_, bitmap_);
  const std::size_t stride = DibStride(image_->width, image_->channels);
  // Each row copies width × channels bytes but starts `stride` bytes after the last: 5 three-byte
  // pixels copy 15 bytes at a spacing of 16.
  const std::size_t row = static_cast<std::size_t>(image_->width) * static_cast<std::size_t>(image_->channels);
  for (std::int32_t y = 0; y < image_->height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * stride, image_->Row(y), row);
}

// The moved-from object's handles become null, so its destructor's Free releases nothing.
PreviewCanvas::Drawn::Drawn(Drawn&& other) noexcept
    : image_(std::move(other.image_)),
      bitmap_(std::exchange(other.bitmap_, nullptr)),
      dc_(std::exchange(other.dc_, nullptr)),
      dc_previous_(std::exchange(other.dc_previous_, nullptr)) {}

PreviewCanvas::Drawn& PreviewCanvas::Drawn::operator=(Drawn&& other) noexcept {
  if (this != &other) {
    // This object's own handles are released before it takes the other's; moving onto itself is
    // skipped above.
    Free();
    image_ = std::move(other.image_);
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    dc_ = std::exchange(other.dc_, nullptr);
    dc_previous_ = std::exchange(other.dc_previous_, nullptr);
  }
  return *this;
}

void PreviewCanvas::Drawn::Free() {
  if (dc_ != nullptr) {
    // The bitmap is deselected before the context is deleted, and only then is the bitmap itself
    // deleted.
    SelectObject(dc_, dc_previous_);
    DeleteDC(dc_);
    dc_ = nullptr;
  }
  if (bitmap_ != nullptr) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
}

// Fit is the only caller that passes true, so any zoom, pan or 100 % view turns fitted_ off.
void PreviewCanvas::Fit() { SetView(FitView(full(), WindowSize()), true); }

void PreviewCanvas::ActualSize() { SetView(ActualSizeView(view_, full(), WindowSize()), false); }

void PreviewCanvas::Zoom(int steps, double x, double y) {
  SetView(ZoomAround(view_, SteppedScale(view_.scale, steps), x, y, full(), WindowSize()), false);
}

void PreviewCanvas::Pan(double dx, double dy) { SetView(Panned(view_, dx, dy, full(), WindowSize()), false); }

// The callback runs on every call, even if the view did not change.
void PreviewCanvas::SetView(const PreviewView& view, bool fitted) {
  view_ = view;
  fitted_ = fitted;
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
  if (on_view_changed) on_view_changed();
}

PixelSize PreviewCanvas::WindowSize() const {
  RECT client{};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &client);
  // Before the window exists this is 0 × 0.
  return {client.right - client.left, client.bottom - client.top};
}

LRESULT PreviewCanvas::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      // No erase is needed because OnPaint fills the whole client area.
      return 1;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(wparam), {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_LBUTTONUP:
    // Losing the capture ends a drag just as releasing the button does.
    case WM_CAPTURECHANGED:
      OnButtonUp();
      return 0;
    case WM_KEYDOWN:
      if (ViewKey(wparam)) return 0;
      break;
    case WM_SETCURSOR:
      // Outside the client area, such as on the border, the default cursor applies.
      if (LOWORD(lparam) == HTCLIENT && OnSetCursor()) return TRUE;
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void PreviewCanvas::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd_, &paint);
  RECT client;
  GetClientRect(hwnd_, &client);
  // Drawn off screen first, so a zoom or a drag never flickers.
  const HDC memory = CreateCompatibleDC(dc);
  // The bitmap is made compatible with the window's context; one made from the new memory context
  // would be monochrome.
  const HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
  const HGDIOBJ previous = SelectObject(memory, surface);
  // Background first, then the beneath layer, then the latest on top.
  FillRect(memory, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
  for (const auto* layer : {layers_.beneath(), layers_.latest()})
    if (layer != nullptr) Draw(memory, *layer);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteObject(surface);
  DeleteDC(memory);
  EndPaint(hwnd_, &paint);
}

void PreviewCanvas::Draw(HDC dc, const PreviewLayers<Drawn>::Layer& layer) const {
  const PixelSize full = this->full();
  if (layer.picture.dc() == nullptr || layer.part.empty() || full.width <= 0 || full.height <= 0) return;
  // Only the part of the picture in the window is drawn: at a high zoom
  // the whole picture would be far larger than any device surface.
  const PicturePart visible = VisiblePixels(view_, full, WindowSize());
  const PicturePart& part = layer.part;
  // The overlap of the visible pixels and the layer's part, in full-size picture pixels.
  const std::int32_t from_left = std::max(visible.left, part.left), from_top = std::max(visible.top, part.top);
  const std::int32_t to_right = std::min(visible.right(), part.right());
  const std::int32_t to_bottom = std::min(visible.bottom(), part.bottom());
  if (to_right <= from_left || to_bottom <= from_top) return;
  // The same region in the layer's image pixels, which may be fewer.
  const Image& image = *layer.picture.image();
  // Image pixels per picture pixel: a part 4000 wide held in 1000 image pixels gives 0.25, so
  // picture columns 1001 to 2003 past part.left become image columns floor(250.25) = 250 to
  // ceil(500.75) = 501.
  const double across = static_cast<double>(image.width) / part.width;
  const double down = static_cast<double>(image.height) / part.height;
  const auto image_left = static_cast<int>(std::floor((from_left - part.left) * across));
  const auto image_top = static_cast<int>(std::floor((from_top - part.top) * down));
  const int image_right = std::min(image.width, static_cast<int>(std::ceil((to_right - part.left) * across)));
  const int image_bottom = std::min(image.height, static_cast<int>(std::ceil((to_bottom - part.top) * down)));
  // Where those image pixels fall in the window.
  const double origin_x = view_.left + part.left * view_.scale, origin_y = view_.top + part.top * view_.scale;
  const double to_window_x = view_.scale / across;
  const double to_window_y = view_.scale / down;
  const auto left = static_cast<int>(std::lround(origin_x + image_left * to_window_x));
  const auto top = static_cast<int>(std::lround(origin_y + image_top * to_window_y));
  const auto right = static_cast<int>(std::lround(origin_x + image_right * to_window_x));
  const auto bottom = static_cast<int>(std::lround(origin_y + image_bottom * to_window_y));
  // Smaller than its own size the picture is smoothed; at its own size or
  // larger each of its pixels is a sharp block.
  const bool shrinking = right - left < image_right - image_left;
  SetStretchBltMode(dc, shrinking ? HALFTONE : COLORONCOLOR);
  // HALFTONE stretching expects the brush origin to be set after the mode.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, left, top, right - left, bottom - top, layer.picture.dc(), image_left, image_top,
             image_right - image_left, image_bottom - image_top, SRCCOPY);
}

void PreviewCanvas::OnSize() {
  if (fitted_) {
    Fit();
  } else {
    SetView(HeldInWindow(view_, full(), WindowSize()), false);
  }
}

void PreviewCanvas::OnWheel(int delta, POINT screen_point) {
  // Partial notches add up: two deltas of 60 give 0 steps, then 1. Division truncates toward zero,
  // so −180 gives −1 step and leaves −60.
  wheel_delta_ += delta;
  const int steps = wheel_delta_ / WHEEL_DELTA;
  wheel_delta_ %= WHEEL_DELTA;
  if (steps == 0) return;
  // The wheel's message carries the pointer in screen coordinates.
  ScreenToClient(hwnd_, &screen_point);
  Zoom(steps, screen_point.x, screen_point.y);
}

void PreviewCanvas::OnButtonDown(POINT point) {
  // Taking the focus lets the view keys reach this window.
  SetFocus(hwnd_);
  if (picking_) {
    // A pick is reported only when both the column and the row map to a picture pixel; picking
    // starts no drag.
    const std::optional<std::int32_t> x = SourceColumn(view_, point.x, full().width);
    const std::optional<std::int32_t> y = SourceRow(view_, point.y, full().height);
    if (x && y && on_picked) on_picked(*x, *y);
    return;
  }
  dragging_ = true;
  drag_from_ = point;
  // The capture keeps moves coming while the pointer is outside the canvas, and the cursor
  // switches to the four arrows.
  SetCapture(hwnd_);
  OnSetCursor();
}

void PreviewCanvas::OnMouseMove(POINT point) {
  if (!dragging_) return;
  const double dx = point.x - drag_from_.x;
  const double dy = point.y - drag_from_.y;
  // Moving the anchor each time makes Pan receive only the movement since the last message.
  drag_from_ = point;
  Pan(dx, dy);
}

void PreviewCanvas::OnButtonUp() {
  if (!dragging_) return;
  // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED re-enters here and returns at once.
  dragging_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
  OnSetCursor();
}

bool PreviewCanvas::ViewKey(WPARAM key) {
  const PixelSize size = WindowSize();
  switch (key) {
    case '1':
    case VK_NUMPAD1:
      ActualSize();
      return true;
    case '0':
    case VK_NUMPAD0:
      // Ctrl+0 as well: the modifier changes nothing here.
      Fit();
      return true;
    case VK_OEM_PLUS:
    case VK_ADD:
      // Zooms around the centre of the client area.
      Zoom(1, size.width / 2.0, size.height / 2.0);
      return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      Zoom(-1, size.width / 2.0, size.height / 2.0);
      return true;
  }
  return false;
}

bool PreviewCanvas::OnSetCursor() {
  // The system has no open and closed hand; the cross picks, the four
  // arrows move.
  LPCWSTR cursor = picking_ ? IDC_CROSS : dragging_ ? IDC_SIZEALL : IDC_HAND;
  SetCursor(LoadCursorW(nullptr, cursor));
  // Always true, so WM_SETCURSOR over the client area never falls through to the default.
  return true;
}

}  // namespace quorlin
