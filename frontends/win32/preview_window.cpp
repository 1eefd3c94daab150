#include "frontends/win32/preview_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/preview/preview_texts.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/control_accessible.h"
#include "frontends/win32/export_save_dialog.h"
#include "frontends/win32/export_worker.h"
#include "frontends/win32/gui_font.h"
#include "frontends/win32/preview_canvas.h"
#include "frontends/win32/resources/resource_ids.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/wide_text.h"
#include "frontends/win32/window_class.h"
#include "frontends/win32/window_keys.h"

namespace quorlin {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinPreviewWindow";
// Posted by the worker when a frame waits, and by the export's thread when
// the file is written or not.
constexpr UINT kFrameMessage = WM_APP + 1;
constexpr UINT kExportDoneMessage = WM_APP + 2;
constexpr int kCanvasId = 100;
constexpr int kColourButtonId = 101;

// The smallest the window may be made, at 96 dpi: room for the whole
// column of controls and the export button beneath it.
constexpr SIZE kSmallestSize{560, 600};
// The controls' column beside the picture and the margins, at 96 dpi.
constexpr int kColumnWidth = 190;
constexpr int kMargin = 8;
constexpr int kTabsHeight = 30;
constexpr int kTabHeight = 26;
constexpr int kStatusHeight = 20;

// The outer size the user last left the preview at, for the rest of the
// session.
std::optional<SIZE> remembered_size;

std::wstring Wide(std::string_view text) { return Utf8ToWide(std::string(text)); }

bool IsOfClass(HWND hwnd, const wchar_t* name) {
  wchar_t found[32] = {};
  GetClassNameW(hwnd, found, 32);
  return lstrcmpiW(found, name) == 0;
}

// Where the first window goes: the first size, kept inside the work area
// of the owner's screen so no control starts off it, centred there.
RECT FirstPlace(HWND owner, const DpiScale& scale) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const SIZE wanted =
      remembered_size.value_or(SIZE{scale.Scale(kPreviewFirstSize.width), scale.Scale(kPreviewFirstSize.height)});
  const PixelSize size = OpeningSize({wanted.cx, wanted.cy}, {area.right - area.left, area.bottom - area.top});
  const LONG width = size.width, height = size.height;
  const LONG left = area.left + (area.right - area.left - width) / 2;
  const LONG top = area.top + (area.bottom - area.top - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::Create(HWND owner, InputsSource inputs, PreviewSettings& settings,
                                                     std::string& export_folder, std::function<void()> on_closed) {
  // The tabs and the up-down arrows, which the main window does not use.
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  WindowClassTraits traits;
  traits.name = kClassName;
  traits.procedure = &WindowProcedure<PreviewWindow>;
  traits.icon = LoadIconW(ThisModule(), MAKEINTRESOURCEW(IDI_QUORLIN));
  traits.cursor = LoadCursorW(nullptr, IDC_ARROW);
  traits.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterWindowClass(traits)) return nullptr;
  std::unique_ptr<PreviewWindow> window(
      new PreviewWindow(std::move(inputs), settings, export_folder, std::move(on_closed)));
  const RECT place = FirstPlace(owner, DpiScale::Of(owner));
  // Owned by the main window: above it, gone with it, and no taskbar
  // button of its own; not modal, so the main window keeps working.
  CreateWindowExW(0, kClassName, Wide(kPreviewWindowTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                  place.left, place.top, place.right - place.left, place.bottom - place.top, owner, nullptr,
                  ThisModule(), window.get());
  if (window->hwnd_ == nullptr) return nullptr;
  window->post_to_ = window->hwnd_;
  if (!window->CreateControls()) {
    window->on_closed_ = nullptr;
    DestroyWindow(window->hwnd_);
    return nullptr;
  }
  PreviewWindow* shown = window.get();
  window->session_ = std::make_unique<PreviewSession>([shown](PreviewFrame frame) {
    // Delivered on the worker's thread; shown on the window's, where a
    // frame that is no longer the latest is dropped.
    {
      const std::lock_guard<std::mutex> lock(shown->delivered_mutex_);
      shown->delivered_ = std::move(frame);
    }
    PostMessageW(shown->post_to_, kFrameMessage, 0, 0);
  });
  window->Rekey();
  ShowWindow(window->hwnd_, SW_SHOW);
  window->Raise();
  return window;
}

PreviewWindow::PreviewWindow(InputsSource inputs, PreviewSettings& settings, std::string& export_folder,
                             std::function<void()> on_closed)
    : inputs_(std::move(inputs)), export_folder_(export_folder), on_closed_(std::move(on_closed)), settings_(settings) {
  ask_file_name = [this](ExportKind kind) {
    return AskExportFileName(hwnd_, kind, inputs_().subject.name(), export_folder_);
  };
  show_notice = [this](const ExportNotice& notice) { ShowExportNotice(hwnd_, notice); };
}

PreviewWindow::~PreviewWindow() {
  // The worker's thread ends first; then nothing can post to the window.
  session_.reset();
  on_closed_ = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void PreviewWindow::Raise() {
  if (hwnd_ == nullptr) return;
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
  SetFocus(canvas_->hwnd());
}

LRESULT PreviewWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (created_) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {scale_.Scale(kSmallestSize.cx), scale_.Scale(kSmallestSize.cy)};
      return 0;
    }
    case WM_COMMAND:
      if (created_ && lparam != 0) OnCommand(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_SETCURSOR:
      if (export_worker_ != nullptr && export_worker_->OnSetCursor()) return TRUE;
      break;
    case WM_DPICHANGED: {
      scale_ = DpiScale(HIWORD(wparam));
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyFont();
      Layout();
      return 0;
    }
    case kFrameMessage:
      RunHandler([this] { OnFrameDelivered(); });
      return 0;
    case kExportDoneMessage:
      RunHandler([this] { OnExportDone(); });
      return 0;
    case WM_CLOSE:
      // A running export finishes first: its box belongs to this window.
      if (!exporting()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

HWND PreviewWindow::NewControl(const wchar_t* window_class, std::string_view text, DWORD style, DWORD ex_style) {
  return CreateWindowExW(ex_style, window_class, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                         nullptr, ThisModule(), nullptr);
}

bool PreviewWindow::CreateControls() {
  scale_ = DpiScale::Of(hwnd_);
  // The tabs share the picture's width, as tall as Windows draws them: left
  // to size themselves, Wine's come out small, their text cramped.
  looks_ = NewControl(WC_TABCONTROLW, "", WS_TABSTOP | WS_CLIPSIBLINGS | TCS_FIXEDWIDTH);
  if (looks_ == nullptr) return false;
  for (int index = 0; index < static_cast<int>(kPreviewLookTabs.size()); ++index) {
    const PreviewLookTab& tab = kPreviewLookTabs[static_cast<std::size_t>(index)];
    std::wstring text = Wide(tab.text) + L" (" + static_cast<wchar_t>(tab.key) + L")";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(looks_, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  canvas_ = std::make_unique<PreviewCanvas>();
  if (!canvas_->Create(hwnd_, kCanvasId)) return false;
  canvas_->on_picked = [this](std::int32_t x, std::int32_t y) { RunHandler([this, x, y] { OnPicked(x, y); }); };
  canvas_->on_view_changed = [this] {
    ShowStatus();
    if (session_ && session_->ViewWantsFrame(canvas_->state())) RunHandler([this] { Rekey(); });
  };
  status_ = NewControl(WC_STATICW, "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);
  if (!settings_.Create(hwnd_, kColourButtonId)) return false;
  // The pick tool stands under the colour it sets, a button that stays
  // down while the tool is on.
  pick_ = NewControl(WC_BUTTONW, kPreviewPickText, WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE);
  settings_.AddBeneath(PreviewSetting::kKeyColour, pick_);
  export_ = NewControl(WC_BUTTONW, kPreviewExportText, WS_TABSTOP | BS_PUSHBUTTON);
  if (status_ == nullptr || pick_ == nullptr || export_ == nullptr) return false;

  // Tab order: the picture, then the controls top to bottom, then export.
  std::vector<HWND> order = {looks_, canvas_->hwnd()};
  for (HWND control : settings_.TabOrder()) order.push_back(control);
  order.push_back(export_);
  keys_ = std::make_unique<WindowKeys>(hwnd_, std::move(order), tolerance());
  NameForAccessibility();
  ApplyFont();
  created_ = true;
  Layout();
  settings_.on_change = [this](PreviewSetting setting) { OnSettingChanged(setting); };
  return true;
}

void PreviewWindow::NameForAccessibility() {
  accessible_ = std::make_unique<ControlAccessible>();
  accessible_->Name(looks_, kPreviewWindowTitle, std::nullopt);
  accessible_->Name(canvas_->hwnd(), kPreviewLookTabs[0].text, AccessibleRole::kPicture);
  accessible_->Name(pick_, kPreviewPickText, AccessibleRole::kPushButton);
  accessible_->Name(export_, kPreviewExportText, AccessibleRole::kPushButton);
  settings_.Name(*accessible_);
}

void PreviewWindow::ApplyFont() {
  font_ = CreateGuiFont(scale_);
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void PreviewWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int margin = scale_.Scale(kMargin);
  const int column = scale_.Scale(kColumnWidth);
  const auto place = [](HWND hwnd, int left, int top, int width, int height) {
    SetWindowPos(hwnd, nullptr, left, top, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The picture side: the looks' tabs, the picture, the status line; the
  // controls in a column beside it, export at the foot.
  const int picture_width = client.right - 3 * margin - column;
  const int tabs = scale_.Scale(kTabsHeight);
  const int status = scale_.Scale(kStatusHeight);
  place(looks_, margin, margin, picture_width, tabs);
  const int tab_count = static_cast<int>(kPreviewLookTabs.size());
  SendMessageW(looks_, TCM_SETITEMSIZE, 0,
               MAKELPARAM(std::max(picture_width / tab_count - 2, 1), scale_.Scale(kTabHeight)));
  place(canvas_->hwnd(), margin, margin + tabs, picture_width, client.bottom - 2 * margin - tabs - status);
  place(status_, margin, client.bottom - margin - status, picture_width, status);
  const int left = client.right - margin - column;
  const int top = settings_.Layout(scale_, left, margin, column);
  const int button = scale_.Scale(SettingControls::kButtonHeight);
  place(export_, left, std::max(top, static_cast<int>(client.bottom) - margin - button), column, button);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void PreviewWindow::OnCommand(HWND control, int code) {
  if (control == pick_ && code == BN_CLICKED) {
    canvas_->set_picking(SendMessageW(pick_, BM_GETCHECK, 0, 0) == BST_CHECKED);
  } else if (control == export_ && code == BN_CLICKED) {
    RunHandler([this] { Export(); });
  } else {
    settings_.OnCommand(control, code);
  }
}

void PreviewWindow::OnSettingChanged(PreviewSetting setting) {
  if (setting == PreviewSetting::kKeyColour && key_chosen) key_chosen(values().value(setting));
  RunHandler([this] { Rekey(); });
}

LRESULT PreviewWindow::OnNotify(const NMHDR& header) {
  if (const std::optional<LRESULT> drawn = settings_.OnNotify(header)) return *drawn;
  if (header.hwndFrom == looks_ && header.code == TCN_SELCHANGE) RunHandler([this] { Rekey(); });
  return 0;
}

void PreviewWindow::OnDestroy() {
  // The size it was left at, not a minimised or maximised one.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd_, &placement)) {
    const RECT& normal = placement.rcNormalPosition;
    remembered_size = SIZE{normal.right - normal.left, normal.bottom - normal.top};
  }
  settings_.on_change = nullptr;
  if (accessible_ != nullptr)
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
      accessible_->Clear(child);
  if (on_closed_) on_closed_();
}

PreviewLook PreviewWindow::Look() const { return LookTabAt(SendMessageW(looks_, TCM_GETCURSEL, 0, 0)).look; }

void PreviewWindow::PicturesChanged() { Rekey(); }

void PreviewWindow::Rekey() {
  if (!session_ || !created_) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const PixelSize screen{monitor.rcMonitor.right - monitor.rcMonitor.left,
                         monitor.rcMonitor.bottom - monitor.rcMonitor.top};
  SetWindowTextW(status_, Wide(kPreviewWorkingText).c_str());
  session_->Rekey(inputs_(), Settings(), Look(), canvas_->state(), screen);
}

void PreviewWindow::OnFrameDelivered() {
  std::optional<PreviewFrame> frame;
  {
    const std::lock_guard<std::mutex> lock(delivered_mutex_);
    frame.swap(delivered_);
  }
  if (!frame || !session_ || !session_->Accept(*frame)) return;
  accessible_->Name(canvas_->hwnd(), kPreviewLookTabs[LookTabIndex(frame->look)].text, AccessibleRole::kPicture);
  frame_text_ = PreviewStatusText(*frame);
  picture_shown_ = frame->picture.image.has_value();
  if (frame->picture.image) canvas_->ShowPicture(std::move(*frame->picture.image), frame->full, frame->part);
  ShowStatus();
}

void PreviewWindow::ShowStatus() {
  if (frame_text_.empty() || status_ == nullptr) return;  // still working on the first frame
  const std::string line = PreviewStatusLine(frame_text_, picture_shown_, canvas_->view().scale, canvas_->fitted());
  SetWindowTextW(status_, Utf8ToWide(line).c_str());
}

void PreviewWindow::OnPicked(std::int32_t x, std::int32_t y) {
  // One pick per press of the tool, as with a picker in a paint program.
  // A picked key is the user's choice over the automatic one.
  if (const std::optional<ColourValue> colour = session_ ? session_->PickColour(x, y) : std::nullopt) {
    settings_.SetSwitch(PreviewSetting::kAutoKey, false);
    key_colour().set_colour_value(*colour);
  }
  SendMessageW(pick_, BM_SETCHECK, BST_UNCHECKED, 0);
  canvas_->set_picking(false);
}

bool PreviewWindow::HandleKey(const MSG& message) {
  if (hwnd_ == nullptr || keys_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // An open list closes on Esc, and only the list.
  if (message.wParam == VK_ESCAPE && IsOfClass(message.hwnd, WC_COMBOBOXW) &&
      SendMessageW(message.hwnd, CB_GETDROPPEDSTATE, 0, 0))
    return false;
  // The view's keys work wherever the focus is, and letters switch the
  // look, unless a box is typing them: an edit box keeps every key, a
  // number box its digits; a list or a check box would swallow them.
  const std::optional<SettingKind> kind = settings_.KindOf(message.hwnd);
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool typing = kind ? TypesKey(*kind, static_cast<int>(message.wParam), control)
                           : !control && IsOfClass(message.hwnd, WC_EDITW);
  if (!typing && message.hwnd != canvas_->hwnd() && canvas_->ViewKey(message.wParam)) return true;
  const bool modified = (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0;
  const std::optional<std::size_t> tab = LookTabForKey(static_cast<int>(message.wParam));
  if (!modified && !typing && tab) {
    RunHandler([this, index = *tab] {
      SendMessageW(looks_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
      Rekey();
    });
    return true;
  }
  return keys_->Handle(message);
}

bool PreviewWindow::exporting() const { return export_worker_ != nullptr && export_worker_->busy(); }

void PreviewWindow::Export() {
  if (exporting()) return;
  const PreviewLook look = Look();
  const std::optional<std::string> chosen = ask_file_name(ExportKindOf(look));
  // Cancelled, nothing is written; or the main window closed the preview
  // while the dialog was open.
  if (!chosen || hwnd_ == nullptr) return;
  const std::optional<std::string> path = ConfirmExportTarget(hwnd_, *chosen);
  if (!path) return;
  // Everything the work reads is copied here, on the window's thread: what
  // is shown now is what is saved, whatever the user changes meanwhile.
  if (export_worker_ == nullptr) export_worker_ = std::make_unique<ExportWorker>(hwnd_, kExportDoneMessage);
  // Only this window waits for it; the main window keeps working.
  export_worker_->Start([inputs = inputs_(), settings = Settings(), shape = ExportShapeOf(look), path = *path] {
    return RunFullSizeExport(inputs, settings, shape, path);
  });
}

void PreviewWindow::OnExportDone() {
  if (export_worker_ != nullptr) show_notice(export_worker_->Finish());
}

}  // namespace quorlin
