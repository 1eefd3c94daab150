#include "frontends/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/form/accessible_names.h"
#include "core/form/key_colour_pick.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/control_accessible.h"
#include "frontends/win32/drop_target.h"
#include "frontends/win32/full_size_export_menu.h"
#include "frontends/win32/gui_font.h"
#include "frontends/win32/link_opener.h"
#include "frontends/win32/panel_view.h"
#include "frontends/win32/pick_key_colour_menu.h"
#include "frontends/win32/batch_window.h"
#include "frontends/win32/preview_window.h"
#include "frontends/win32/resources/resource_ids.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/save_box.h"
#include "frontends/win32/wide_text.h"
#include "frontends/win32/window_class.h"
#include "frontends/win32/window_keys.h"

namespace quorlin {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinMainWindow";
// A fixed frame with a caption and the system menu's close; no sizing
// border, no minimise or maximise box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Its own button on the taskbar.
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
// Command identifiers: the control's row in the form plus this.
constexpr int kFirstControlId = 1000;
// Posted by the export's worker thread when the file is written or not.
constexpr UINT kExportDoneMessage = WM_APP + 1;
// Posted by the preview when its window is gone.
constexpr UINT kPreviewClosedMessage = WM_APP + 2;
// Posted by the batch window when its window is gone.
constexpr UINT kBatchClosedMessage = WM_APP + 3;


UniqueIcon LoadProgramIcon(int size) {
  return UniqueIcon(static_cast<HICON>(
      LoadImageW(ThisModule(), MAKEINTRESOURCEW(IDI_QUORLIN), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::Create(const MainForm& form) {
  WindowClassTraits traits;
  traits.name = kClassName;
  traits.procedure = &WindowProcedure<MainWindow>;
  traits.cursor = LoadCursorW(nullptr, IDC_ARROW);
  // The window's background is the colour of button faces.
  traits.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterWindowClass(traits)) return nullptr;
  std::unique_ptr<MainWindow> window(new MainWindow(form));
  // Created where the primary screen begins, so it takes that screen's
  // density from the start; ShowCentred puts it in its place.
  CreateWindowExW(kExStyle, kClassName, Utf8ToWide(form.caption).c_str(), kStyle, 0, 0, form.outer_width,
                  form.outer_height, nullptr, nullptr, ThisModule(), window.get());
  if (window->hwnd_ == nullptr) return nullptr;
  if (!window->created_) {
    // A control could not be made. The half-made window is destroyed here
    // rather than by answering -1 to WM_CREATE, after which Windows sends
    // WM_DESTROY and Wine does not: this way the teardown is the same on
    // both.
    DestroyWindow(window->hwnd_);
    return nullptr;
  }
  return window;
}

MainWindow::MainWindow(const MainForm& form)
    : FormWindow(form), form_(form), pump_([this](MSG& message) { Dispatch(message); }) {}

MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      created_ = OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CTLCOLORSTATIC:
      return OnControlColour(reinterpret_cast<HDC>(wparam));
    case WM_CONTEXTMENU:
      OnContextMenu(reinterpret_cast<HWND>(wparam), {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SETCURSOR:
      if (export_menu_ != nullptr && export_menu_->OnSetCursor()) return TRUE;
      break;
    case kExportDoneMessage:
      if (export_menu_ != nullptr) export_menu_->OnExportDone();
      return 0;
    case kPreviewClosedMessage:
      if (preview_ != nullptr && preview_->hwnd() == nullptr) preview_.reset();
      return 0;
    case kBatchClosedMessage:
      if (batch_ != nullptr && batch_->hwnd() == nullptr) batch_.reset();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

bool MainWindow::OnCreate() {
  scale_ = DpiScale::Of(hwnd_);
  big_icon_ = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, scale_.dpi()));
  small_icon_ = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, scale_.dpi()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  if (!CreateControls()) return false;
  StackInFormOrder();
  Layout();
  NameForAccessibility();
  // The preview's key starts automatic; the colour and tolerance are the
  // window's, for when the user turns that off.
  preview_settings_ = PreviewSettings(form_.initial_key_colour, ToleranceTextUtf8());
  AddMenusAndKeys();
  OnCreated();
  return true;
}

bool MainWindow::CreateControls() {
  // From the form's last row to its first, as the form keeps them.
  for (int row = static_cast<int>(form_.controls.size()) - 1; row >= 0; --row)
    if (!CreateControl(form_.controls[row], kFirstControlId + row)) return false;
  return true;
}

bool MainWindow::CreateControl(const ControlSpec& row, int id) {
  const std::wstring text = Utf8ToWide(row.text);
  const RECT place = scale_.Scale(row.left, row.top, row.width, row.height);
  const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  // Overlapping controls (a save button over its label) paint in stacking
  // order only when each clips its siblings.
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  HWND hwnd = nullptr;
  switch (row.kind) {
    case ControlKind::kButton:
      // A caption too long for its button wraps rather than being clipped.
      hwnd = CreateWindowExW(0, WC_BUTTONW, text.c_str(), kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE,
                             place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_, menu,
                             ThisModule(), nullptr);
      break;
    case ControlKind::kLabel:
      // One line, left-aligned and vertically centred, never wrapped.
      hwnd = CreateWindowExW(0, WC_STATICW, text.c_str(), kChild | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX,
                             place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_, menu,
                             ThisModule(), nullptr);
      break;
    case ControlKind::kEditBox:
      hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, text.c_str(), kChild | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                             place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_, menu,
                             ThisModule(), nullptr);
      tolerance_edit_ = hwnd;
      break;
    case ControlKind::kColorPicker:
      colour_button_ = std::make_unique<ColourButton>(form_.initial_key_colour);
      if (colour_button_->Create(hwnd_, id, place)) hwnd = colour_button_->hwnd();
      break;
    case ControlKind::kDrawPanel: {
      const std::optional<PanelId> panel = PanelIdOf(row.name);
      if (!panel) return false;
      std::unique_ptr<PanelView>& view = panels_[static_cast<int>(*panel)];
      view = std::make_unique<PanelView>(draw_panel(*panel));
      if (view->Create(hwnd_, place.left, place.top, scale_.PictureFactor())) hwnd = view->hwnd();
      break;
    }
    case ControlKind::kDropTarget: {
      // No window of its own; bound to its panel when the window is created.
      const PanelId panel = std::string(row.name) == "拖放对象1" ? PanelId::kBase : PanelId::kOverlay;
      auto slot = ComPtr<DropTarget>::Adopt(DropTarget::Create([this, panel](const std::string& text) {
        RunHandler([this, panel, &text] {
          DropFiles(panel, text);
          if (PreviewWindow* open = preview()) open->PicturesChanged();
        });
      }));
      // OLE delivers drops to a disabled window too: an export refuses them
      // itself, like every other input.
      slot->RefuseWhile([this] { return exporting(); });
      (panel == PanelId::kBase ? drop_slot1_ : drop_slot2_) = std::move(slot);
      return true;
    }
  }
  if (hwnd == nullptr) return false;
  controls_[row.name] = hwnd;
  return true;
}

void MainWindow::StackInFormOrder() {
  // The form's first row on top, each later row below the one before.
  HWND above = HWND_TOP;
  for (const ControlSpec& row : form_.controls) {
    const HWND hwnd = control(row.name);
    if (hwnd == nullptr) continue;
    SetWindowPos(hwnd, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = hwnd;
  }
}

void MainWindow::NameForAccessibility() {
  accessible_ = std::make_unique<ControlAccessible>();
  for (const auto& [name, hwnd] : controls_) accessible_->Name(hwnd, name);
  // The picker tells its colour in words, and again whenever it changes.
  colour_button_->set_on_change([this](ColourValue colour) {
    accessible_->Describe(colour_button_->hwnd(), AccessibleColourDescription(colour));
  });
}

void MainWindow::Layout() {
  for (const ControlSpec& row : form_.controls) {
    const HWND hwnd = control(row.name);
    if (hwnd == nullptr) continue;
    const RECT place = scale_.Scale(row.left, row.top, row.width, row.height);
    if (row.kind == ControlKind::kDrawPanel) {
      for (auto& view : panels_)
        if (view->hwnd() == hwnd) view->Place(place.left, place.top, scale_.PictureFactor());
      continue;
    }
    SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ApplyFont();
}

void MainWindow::ApplyFont() {
  font_ = CreateGuiFont(scale_);
  for (const auto& [name, hwnd] : controls_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void MainWindow::AddMenusAndKeys() {
  export_menu_ = std::make_unique<FullSizeExportMenu>(
      hwnd_, kExportDoneMessage, [this](const std::string& name) { return control(name); },
      [this] { return CurrentExportInputs(); }, preview_settings_, export_folder_);
  export_menu_->open_preview = [this] { OpenPreview(); };
  export_menu_->open_batch = [this] { OpenBatch(); };
  panel_view(PanelId::kResult).set_on_double_click([this] { RunHandler([this] { OpenPreview(); }); });
  pick_key_colour_menu_ = std::make_unique<PickKeyColourMenu>(hwnd_, panel_view(PanelId::kOverlay), *colour_button_);
  pick_key_colour_menu_->open_batch = [this] { OpenBatch(); };
  std::vector<HWND> order;
  for (const std::string& name : form_.focus_order) order.push_back(control(name));
  keys_ = std::make_unique<WindowKeys>(hwnd_, std::move(order), tolerance_edit_);
}

void MainWindow::OnCreated() {
  // A refused registration leaves that panel without drops, silently.
  drop_slot1_->Register(control("画板1"));
  drop_slot2_->Register(control("画板2"));
}

void MainWindow::OnAboutToBeDestroyed() {
  // A window whose creation failed may not have made its slots yet.
  if (drop_slot1_) drop_slot1_->Revoke();
  if (drop_slot2_) drop_slot2_->Revoke();
}

void MainWindow::ShowCentred() {
  const int width = scale_.Scale(form_.outer_width);
  const int height = scale_.Scale(form_.outer_height);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  focus_ = control("按钮1");
  SetFocus(focus_);
}

void MainWindow::Dispatch(MSG& message) {
  // The windows' own keys come first; a destroyed window has none.
  if (preview_ != nullptr && preview_->HandleKey(message)) return;
  if (batch_ != nullptr && batch_->HandleKey(message)) return;
  if (hwnd_ != nullptr && keys_ != nullptr && keys_->Handle(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void MainWindow::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  // A control's id is its row in the form.
  const int row = id - kFirstControlId;
  if (row < 0 || row >= static_cast<int>(form_.controls.size())) return;
  if (const std::optional<ButtonAction> action = ButtonActionFor(form_.controls[row].name))
    RunHandler([this, &action] { RunButtonAction(*action, *this, *this); });
}

void MainWindow::ShowSaveNotice(const SaveNotice& notice) { quorlin::ShowSaveNotice(notice); }

void MainWindow::ChooseKeyColour() { colour_button_->Choose(); }

void MainWindow::OpenLink(std::string_view link) { quorlin::OpenLink(std::string(link)); }

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (colour_button_ != nullptr && header.hwndFrom == colour_button_->hwnd() && header.code == NM_CUSTOMDRAW)
    return colour_button_->OnCustomDraw(reinterpret_cast<const NMCUSTOMDRAW&>(header));
  return 0;
}

LRESULT MainWindow::OnControlColour(HDC dc) {
  // Labels: black text on the window's button-face background.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::OnContextMenu(HWND hwnd, POINT screen_point) {
  if (hwnd == nullptr || pick_key_colour_menu_ == nullptr || export_menu_ == nullptr) return;
  // The subject panel offers its pixel's colour as the key colour; the
  // mask and result panels offer the export, the other controls nothing.
  if (hwnd == control(kPickKeyColourPanel))
    pick_key_colour_menu_->Offer(screen_point);
  else
    export_menu_->Offer(hwnd, ControlName(hwnd), screen_point);
}

void MainWindow::OnActivate(bool active) {
  // The focus comes back to the control that had it, not to the window.
  if (!active) {
    const HWND focused = GetFocus();
    if (focused != nullptr && IsChild(hwnd_, focused)) focus_ = focused;
    return;
  }
  if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
}

void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  scale_ = DpiScale(dpi);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void MainWindow::OnDestroy() {
  // Nothing refuses a close. The window goes at once, even in the middle
  // of a blend; the command that runs it notices and drops its result, and
  // the program ends from the main message loop.
  open_ = false;
  pump_.Stop();
  // The preview belongs to this window: left open, it would show pictures
  // no window keeps any more.
  if (preview_ != nullptr && preview_->hwnd() != nullptr) DestroyWindow(preview_->hwnd());
  // The batch window too; a run going on stops with the photos under way
  // written whole.
  if (batch_ != nullptr && batch_->hwnd() != nullptr) DestroyWindow(batch_->hwnd());
  OnAboutToBeDestroyed();
  if (colour_button_ != nullptr) colour_button_->set_on_change(nullptr);
  if (accessible_ != nullptr)
    for (const auto& [name, hwnd] : controls_) accessible_->Clear(hwnd);
  // Only a window that was made whole ends the program. A failed creation
  // is reported in a box next, and a box closes at once on a quit request.
  if (created_) PostQuitMessage(0);
}

void MainWindow::OpenPreview() {
  if (PreviewWindow* open = preview()) {
    open->Raise();
    return;
  }
  preview_.reset();
  const HWND self = hwnd_;
  preview_ = PreviewWindow::Create(
      hwnd_, [this] { return CurrentExportInputs(); }, preview_settings_, export_folder_,
      [self] { PostMessageW(self, kPreviewClosedMessage, 0, 0); });
  // A key picked in the preview is the window's key colour too, so the
  // panels follow it.
  if (preview_ != nullptr)
    preview_->key_chosen = [this](ColourValue colour) { colour_button_->set_colour_value(colour); };
}

void MainWindow::OpenBatch(const std::vector<std::string>& inputs) {
  if (BatchWindow* open = batch()) {
    open->Add(inputs);
    open->Raise();
    return;
  }
  batch_.reset();
  // The keyer's settings as the session has them, which the batch window
  // tunes as the preview does.
  PreviewSettings& keying = preview_settings_;
  const HWND self = hwnd_;
  batch_ = BatchWindow::Create(
      hwnd_, [this] { return CurrentExportInputs(); }, keying,
      [self] { PostMessageW(self, kBatchClosedMessage, 0, 0); });
  if (batch_ != nullptr) batch_->Add(inputs);
}

BatchWindow* MainWindow::batch() const {
  return batch_ != nullptr && batch_->hwnd() != nullptr ? batch_.get() : nullptr;
}

PreviewWindow* MainWindow::preview() const {
  return preview_ != nullptr && preview_->hwnd() != nullptr ? preview_.get() : nullptr;
}

HWND MainWindow::control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

std::string MainWindow::ControlName(HWND hwnd) const {
  for (const auto& [name, control_hwnd] : controls_)
    if (control_hwnd == hwnd) return name;
  return {};
}

bool MainWindow::exporting() const { return export_menu_ != nullptr && export_menu_->exporting(); }

std::string MainWindow::ToleranceTextUtf8() {
  const int length = GetWindowTextLengthW(tolerance_edit_);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(tolerance_edit_, text.data(), length + 1)));
  return WideToUtf8(text);
}

ColourValue MainWindow::KeyColour() { return colour_button_->colour_value(); }

void MainWindow::ProcessPendingEvents() { pump_.Dispatch(); }

}  // namespace quorlin
