#include "frontends/win32/preview_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/preview/preview_texts.h"
#include "core/text/gbk_text.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/control_accessible.h"
#include "frontends/win32/export_save_dialog.h"
#include "frontends/win32/export_worker.h"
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

// The first size at 96 dpi, and the smallest the window may be made.
constexpr SIZE kFirstSize{1100, 720};
constexpr SIZE kSmallestSize{560, 460};
// The controls' column beside the picture, and the gaps, at 96 dpi.
constexpr int kColumnWidth = 190;
constexpr int kMargin = 8;
constexpr int kRowGap = 6;
constexpr int kLabelHeight = 16;
constexpr int kEditHeight = 22;
constexpr int kButtonHeight = 26;
constexpr int kCheckHeight = 20;
constexpr int kTabsHeight = 26;
constexpr int kStatusHeight = 20;
constexpr int kArrowsWidth = 18;
// The part of a combo box's height that its open list takes.
constexpr int kComboListHeight = 120;

// The outer size the user last left the preview at, for the rest of the
// session.
std::optional<SIZE> remembered_size;


std::wstring Wide(std::string_view text) { return Utf8ToWide(std::string(text)); }

// The default GUI font at the window's density, as the main window has it.
UniqueFont CreateGuiFont(const DpiScale& scale) {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfHeight = MulDiv(font.lfHeight, scale.dpi(), static_cast<int>(GetDpiForSystem()));
  return UniqueFont(CreateFontIndirectW(&font));
}

bool IsOfClass(HWND hwnd, const wchar_t* name) {
  wchar_t found[32] = {};
  GetClassNameW(hwnd, found, 32);
  return lstrcmpiW(found, name) == 0;
}

// The dialog's title and proposed name for what a look exports.
ExportKind DialogKindOf(PreviewLook look) {
  return look == PreviewLook::kAlpha ? ExportKind::kMask : ExportKind::kComposite;
}

// Where the first window goes: the first size, kept inside the work area
// of the owner's screen so no control starts off it, centred there.
RECT FirstPlace(HWND owner, const DpiScale& scale) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const SIZE wanted = remembered_size.value_or(SIZE{scale.Scale(kFirstSize.cx), scale.Scale(kFirstSize.cy)});
  const LONG width = std::min(wanted.cx, (area.right - area.left) * 9 / 10);
  const LONG height = std::min(wanted.cy, (area.bottom - area.top) * 9 / 10);
  const LONG left = area.left + (area.right - area.left - width) / 2;
  const LONG top = area.top + (area.bottom - area.top - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::Create(HWND owner, InputsSource inputs, ColourValue key_colour,
                                                     const std::string& tolerance, std::function<void()> on_closed) {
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
  std::unique_ptr<PreviewWindow> window(new PreviewWindow(std::move(inputs), std::move(on_closed)));
  const RECT place = FirstPlace(owner, DpiScale::Of(owner));
  // Owned by the main window: above it, gone with it, and no taskbar
  // button of its own; not modal, so the main window keeps working.
  CreateWindowExW(0, kClassName, Wide(kPreviewWindowTitle).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                  place.left, place.top, place.right - place.left, place.bottom - place.top, owner, nullptr,
                  ThisModule(), window.get());
  if (window->hwnd_ == nullptr) return nullptr;
  window->post_to_ = window->hwnd_;
  if (!window->CreateControls(key_colour, tolerance)) {
    window->on_closed_ = nullptr;
    DestroyWindow(window->hwnd_);
    return nullptr;
  }
  PreviewWindow* shown = window.get();
  window->worker_ = std::make_unique<PreviewWorker>([shown](PreviewFrame frame) {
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

PreviewWindow::PreviewWindow(InputsSource inputs, std::function<void()> on_closed)
    : inputs_(std::move(inputs)), on_closed_(std::move(on_closed)) {
  ask_file_name = [this](ExportKind kind) { return AskExportFileName(hwnd_, kind); };
  show_notice = [this](const ExportNotice& notice) { ShowExportNotice(hwnd_, notice); };
}

PreviewWindow::~PreviewWindow() {
  // The worker's thread ends first; then nothing can post to the window.
  worker_.reset();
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
      if (exporting()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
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

HWND PreviewWindow::NewControl(const wchar_t* window_class, const std::string& text, DWORD style, DWORD ex_style) {
  return CreateWindowExW(ex_style, window_class, Utf8ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                         hwnd_, nullptr, ThisModule(), nullptr);
}

HWND PreviewWindow::NewLabel(const char* text) {
  return NewControl(WC_STATICW, text, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);
}

bool PreviewWindow::NewNumberBox(NumberBox& box, int low, int high, int value) {
  box.low = low;
  box.high = high;
  // Digits only: the arrows and the typing give whole numbers in range.
  box.edit = NewControl(WC_EDITW, std::to_string(value), WS_TABSTOP | ES_LEFT | ES_NUMBER | ES_AUTOHSCROLL,
                        WS_EX_CLIENTEDGE);
  box.arrows = NewControl(UPDOWN_CLASSW, "", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
  if (box.edit == nullptr || box.arrows == nullptr) return false;
  SendMessageW(box.arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(box.edit), 0);
  SendMessageW(box.arrows, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  SendMessageW(box.arrows, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
  return true;
}

bool PreviewWindow::CreateControls(ColourValue key_colour, const std::string& tolerance) {
  scale_ = DpiScale::Of(hwnd_);
  looks_ = NewControl(WC_TABCONTROLW, "", WS_TABSTOP | WS_CLIPSIBLINGS);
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
    // From 100 % up the window shows the picture's own pixels, so it keys
    // the part it shows at full size, again once a pan or a zoom leaves
    // that part; below, the reduced copy is enough.
    const bool full_detail = canvas_->full().width > 0 && canvas_->view().scale >= 1.0;
    if (full_detail != full_detail_ || (full_detail && !Holds(requested_part_, canvas_->Visible())))
      RunHandler([this] { Rekey(); });
  };
  status_ = NewControl(WC_STATICW, "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);

  key_colour_label_ = NewLabel(kPreviewKeyColourLabel);
  key_colour_ = std::make_unique<ColourButton>(key_colour);
  if (!key_colour_->Create(hwnd_, kColourButtonId, RECT{0, 0, 0, 0})) return false;
  // A button that stays down while the tool is on.
  pick_ = NewControl(WC_BUTTONW, kPreviewPickText, WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE);
  keyer_label_ = NewLabel(kPreviewKeyerLabel);
  keyer_ = NewControl(WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
  for (const char* text : {kPreviewScreenKeyerText, kPreviewWindowKeyerText})
    SendMessageW(keyer_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  SendMessageW(keyer_, CB_SETCURSEL, 0, 0);
  tolerance_label_ = NewLabel(kPreviewToleranceLabel);
  tolerance_ = NewControl(WC_EDITW, tolerance, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
  auto_clips_ = NewControl(WC_BUTTONW, kPreviewAutoClipsText, WS_TABSTOP | BS_AUTOCHECKBOX);
  SendMessageW(auto_clips_, BM_SETCHECK, BST_CHECKED, 0);
  clip_low_label_ = NewLabel(kPreviewClipLowLabel);
  clip_high_label_ = NewLabel(kPreviewClipHighLabel);
  spill_label_ = NewLabel(kPreviewSpillLabel);
  // The screen keyer's own starting values: clear at 10 %, opaque at 90 %,
  // all the spill removed.
  if (!NewNumberBox(clip_low_, 0, 1000, 100) || !NewNumberBox(clip_high_, 0, 1000, 900) ||
      !NewNumberBox(spill_, 0, 100, 100))
    return false;
  despill_ = NewControl(WC_BUTTONW, kPreviewDespillText, WS_TABSTOP | BS_AUTOCHECKBOX);
  fit_label_ = NewLabel(kPreviewFitLabel);
  fit_ = NewControl(WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
  for (const PreviewFitChoice& choice : kPreviewFitChoices)
    SendMessageW(fit_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice.text).c_str()));
  SendMessageW(fit_, CB_SETCURSEL, 0, 0);
  export_ = NewControl(WC_BUTTONW, kPreviewExportText, WS_TABSTOP | BS_PUSHBUTTON);
  for (HWND made : {status_, key_colour_label_, pick_, keyer_label_, keyer_, tolerance_label_, tolerance_, auto_clips_,
                    clip_low_label_, clip_high_label_, spill_label_, despill_, fit_label_, fit_, export_})
    if (made == nullptr) return false;

  // Tab order: the picture, then the controls top to bottom, then export.
  keys_ = std::make_unique<WindowKeys>(
      hwnd_,
      std::vector<HWND>{looks_, canvas_->hwnd(), key_colour_->hwnd(), pick_, keyer_, tolerance_, auto_clips_,
                        clip_low_.edit, clip_high_.edit, spill_.edit, despill_, fit_, export_},
      tolerance_);
  NameForAccessibility();
  ApplyFont();
  ShowKeyerControls();
  created_ = true;
  Layout();
  key_colour_->set_on_change([this](ColourValue colour) {
    accessible_->Describe(key_colour_->hwnd(), AccessibleColourDescription(colour));
    RunHandler([this] { Rekey(); });
  });
  return true;
}

void PreviewWindow::NameForAccessibility() {
  accessible_ = std::make_unique<ControlAccessible>();
  accessible_->Name(looks_, kPreviewWindowTitle, std::nullopt);
  accessible_->Name(canvas_->hwnd(), kPreviewLookTabs[0].text, AccessibleRole::kPicture);
  accessible_->Name(key_colour_->hwnd(), kPreviewKeyColourLabel, AccessibleRole::kColourChooser);
  accessible_->Name(pick_, kPreviewPickText, AccessibleRole::kPushButton);
  accessible_->Name(keyer_, kPreviewKeyerLabel, std::nullopt);
  accessible_->Name(tolerance_, kPreviewToleranceLabel, AccessibleRole::kEditableText);
  accessible_->Name(auto_clips_, kPreviewAutoClipsText, std::nullopt);
  accessible_->Name(clip_low_.edit, kPreviewClipLowLabel, AccessibleRole::kEditableText);
  accessible_->Name(clip_high_.edit, kPreviewClipHighLabel, AccessibleRole::kEditableText);
  accessible_->Name(spill_.edit, kPreviewSpillLabel, AccessibleRole::kEditableText);
  accessible_->Name(despill_, kPreviewDespillText, std::nullopt);
  accessible_->Name(fit_, kPreviewFitLabel, std::nullopt);
  accessible_->Name(export_, kPreviewExportText, AccessibleRole::kPushButton);
}

void PreviewWindow::ApplyFont() {
  font_ = CreateGuiFont(scale_);
  const auto apply = [this](HWND child) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  };
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) apply(child);
}

void PreviewWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int margin = scale_.Scale(kMargin);
  const int column = scale_.Scale(kColumnWidth);
  const int gap = scale_.Scale(kRowGap);
  const auto place = [](HWND hwnd, int left, int top, int width, int height) {
    SetWindowPos(hwnd, nullptr, left, top, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };

  // The picture side: the looks' tabs, the picture, the status line.
  const int picture_width = client.right - 3 * margin - column;
  const int tabs = scale_.Scale(kTabsHeight);
  const int status = scale_.Scale(kStatusHeight);
  place(looks_, margin, margin, picture_width, tabs);
  place(canvas_->hwnd(), margin, margin + tabs, picture_width, client.bottom - 2 * margin - tabs - status);
  place(status_, margin, client.bottom - margin - status, picture_width, status);

  // The controls, top to bottom; a hidden row takes no room.
  const int left = client.right - margin - column;
  int top = margin;
  const auto row = [&](HWND hwnd, int height, int extra = 0) {
    if (!IsWindowVisible(hwnd)) return;
    place(hwnd, left, top, column, height + extra);
    top += height + gap;
  };
  const auto labelled = [&](HWND label, HWND control, int height, int extra = 0) {
    if (!IsWindowVisible(control)) return;
    place(label, left, top, column, scale_.Scale(kLabelHeight));
    top += scale_.Scale(kLabelHeight) + scale_.Scale(2);
    row(control, height, extra);
  };
  const auto number = [&](HWND label, const NumberBox& box) {
    if (!IsWindowVisible(box.edit)) return;
    place(label, left, top, column, scale_.Scale(kLabelHeight));
    top += scale_.Scale(kLabelHeight) + scale_.Scale(2);
    const int arrows = scale_.Scale(kArrowsWidth);
    place(box.edit, left, top, column - arrows, scale_.Scale(kEditHeight));
    place(box.arrows, left + column - arrows, top, arrows, scale_.Scale(kEditHeight));
    top += scale_.Scale(kEditHeight) + gap;
  };
  labelled(key_colour_label_, key_colour_->hwnd(), scale_.Scale(kButtonHeight));
  row(pick_, scale_.Scale(kButtonHeight));
  labelled(keyer_label_, keyer_, scale_.Scale(kEditHeight), scale_.Scale(kComboListHeight));
  labelled(tolerance_label_, tolerance_, scale_.Scale(kEditHeight));
  row(auto_clips_, scale_.Scale(kCheckHeight));
  number(clip_low_label_, clip_low_);
  number(clip_high_label_, clip_high_);
  number(spill_label_, spill_);
  row(despill_, scale_.Scale(kCheckHeight));
  labelled(fit_label_, fit_, scale_.Scale(kEditHeight), scale_.Scale(kComboListHeight));
  const int button = scale_.Scale(kButtonHeight);
  place(export_, left, std::max(top, static_cast<int>(client.bottom) - margin - button), column, button);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void PreviewWindow::ShowKeyerControls() {
  const bool window_rule = SendMessageW(keyer_, CB_GETCURSEL, 0, 0) == 1;
  for (HWND hwnd : {tolerance_label_, tolerance_}) ShowWindow(hwnd, window_rule ? SW_SHOWNA : SW_HIDE);
  for (HWND hwnd : {auto_clips_, clip_low_label_, clip_low_.edit, clip_low_.arrows, clip_high_label_, clip_high_.edit,
                    clip_high_.arrows, spill_label_, spill_.edit, spill_.arrows})
    ShowWindow(hwnd, window_rule ? SW_HIDE : SW_SHOWNA);
  const bool own_clips = !Checked(auto_clips_);
  for (HWND hwnd : {clip_low_.edit, clip_low_.arrows, clip_high_.edit, clip_high_.arrows})
    EnableWindow(hwnd, own_clips);
  if (created_) Layout();
}

void PreviewWindow::OnCommand(HWND control, int code) {
  if (control == key_colour_->hwnd() && code == BN_CLICKED) {
    RunHandler([this] { key_colour_->Choose(); });
  } else if (control == pick_ && code == BN_CLICKED) {
    canvas_->set_picking(Checked(pick_));
  } else if ((control == keyer_ && code == CBN_SELCHANGE) || (control == auto_clips_ && code == BN_CLICKED)) {
    ShowKeyerControls();
    RunHandler([this] { Rekey(); });
  } else if ((control == fit_ && code == CBN_SELCHANGE) || (control == despill_ && code == BN_CLICKED) ||
             (code == EN_CHANGE && (control == tolerance_ || control == clip_low_.edit ||
                                    control == clip_high_.edit || control == spill_.edit))) {
    RunHandler([this] { Rekey(); });
  } else if (control == export_ && code == BN_CLICKED) {
    RunHandler([this] { Export(); });
  }
}

LRESULT PreviewWindow::OnNotify(const NMHDR& header) {
  if (key_colour_ != nullptr && header.hwndFrom == key_colour_->hwnd() && header.code == NM_CUSTOMDRAW)
    return key_colour_->OnCustomDraw(reinterpret_cast<const NMCUSTOMDRAW&>(header));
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
  if (key_colour_ != nullptr) key_colour_->set_on_change(nullptr);
  if (accessible_ != nullptr)
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
      accessible_->Clear(child);
  if (on_closed_) on_closed_();
}

FullSizeSettings PreviewWindow::Settings() const {
  FullSizeSettings settings;
  settings.keyer = SendMessageW(keyer_, CB_GETCURSEL, 0, 0) == 1 ? Keyer::kWindow : Keyer::kScreen;
  settings.key_colour = key_colour_->colour_value();
  const int length = GetWindowTextLengthW(tolerance_);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(tolerance_, text.data(), length + 1)));
  settings.tolerance_text_gbk = GbkFromUtf8(WideToUtf8(text));
  if (!Checked(auto_clips_)) {
    settings.screen.clip_low = NumberIn(clip_low_);
    settings.screen.clip_high = NumberIn(clip_high_);
  }
  settings.screen.spill = NumberIn(spill_);
  settings.despill = Checked(despill_);
  const LRESULT fit = SendMessageW(fit_, CB_GETCURSEL, 0, 0);
  settings.fit = kPreviewFitChoices[static_cast<std::size_t>(
                                        std::clamp<LRESULT>(fit, 0, static_cast<LRESULT>(kPreviewFitChoices.size()) - 1))]
                     .mode;
  return settings;
}

PreviewLook PreviewWindow::Look() const {
  const LRESULT index = SendMessageW(looks_, TCM_GETCURSEL, 0, 0);
  return kPreviewLookTabs[static_cast<std::size_t>(
                              std::clamp<LRESULT>(index, 0, static_cast<LRESULT>(kPreviewLookTabs.size()) - 1))]
      .look;
}

int PreviewWindow::NumberIn(const NumberBox& box) const {
  // The box takes digits only, but may be empty or hold more than its
  // range while the user types: the nearest number in range counts.
  wchar_t text[16] = {};
  GetWindowTextW(box.edit, text, 16);
  long long value = 0;
  bool any = false;
  for (const wchar_t* at = text; *at >= L'0' && *at <= L'9'; ++at) {
    value = std::min(value * 10 + (*at - L'0'), 1000000LL);
    any = true;
  }
  if (!any) return box.low;
  return static_cast<int>(std::clamp<long long>(value, box.low, box.high));
}

bool PreviewWindow::Checked(HWND button) const { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void PreviewWindow::PicturesChanged() { Rekey(); }

void PreviewWindow::Rekey() {
  if (!worker_ || !created_) return;
  PreviewRequest request{inputs_(), {}, {}, PreviewLook::kComposite, std::nullopt};
  // One reduced copy serves every window size on this screen; from 100 %
  // up the part the window shows is keyed at the picture's own size.
  full_detail_ = canvas_->full().width > 0 && canvas_->view().scale >= 1.0;
  requested_part_ = PicturePart{};
  if (full_detail_) {
    request.bound = canvas_->full();
    requested_part_ = KeyedPart(canvas_->Visible(), canvas_->full());
    if (!requested_part_.empty()) request.part = requested_part_;
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    request.bound = {monitor.rcMonitor.right - monitor.rcMonitor.left,
                     monitor.rcMonitor.bottom - monitor.rcMonitor.top};
  }
  request.settings = Settings();
  request.look = Look();
  SetWindowTextW(status_, Wide(kPreviewWorkingText).c_str());
  requested_generation_ = worker_->Request(std::move(request));
}

void PreviewWindow::OnFrameDelivered() {
  std::optional<PreviewFrame> frame;
  {
    const std::lock_guard<std::mutex> lock(delivered_mutex_);
    frame.swap(delivered_);
  }
  // A newer request is on its way: this frame would show settings the user
  // has already left.
  if (!frame || !worker_ || !worker_->IsLatest(frame->generation)) return;
  shown_generation_ = frame->generation;
  shown_copy_ = frame->copy;
  const std::size_t look = static_cast<std::size_t>(std::clamp<LRESULT>(
      SendMessageW(looks_, TCM_GETCURSEL, 0, 0), 0, static_cast<LRESULT>(kPreviewLookTabs.size()) - 1));
  accessible_->Name(canvas_->hwnd(), kPreviewLookTabs[look].text, AccessibleRole::kPicture);
  if (frame->picture.image) {
    const PixelSize full = frame->full;
    canvas_->ShowPicture(std::move(*frame->picture.image), full, frame->part);
    SetWindowTextW(status_, (std::to_wstring(full.width) + L" \u00D7 " + std::to_wstring(full.height)).c_str());
  } else {
    SetWindowTextW(status_, Utf8ToWide(frame->picture.reason).c_str());
  }
}

void PreviewWindow::OnPicked(std::int32_t x, std::int32_t y) {
  // One pick per press of the tool, as with a picker in a paint program.
  if (shown_copy_) {
    if (const std::optional<ColourValue> colour = SubjectColourAt(*shown_copy_, x, y))
      key_colour_->set_colour_value(*colour);
  }
  SendMessageW(pick_, BM_SETCHECK, BST_UNCHECKED, 0);
  canvas_->set_picking(false);
}

void PreviewWindow::SelectLook(int index) {
  SendMessageW(looks_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  Rekey();
}

bool PreviewWindow::HandleKey(const MSG& message) {
  if (hwnd_ == nullptr || keys_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // An open list closes on Esc, and only the list.
  if (message.wParam == VK_ESCAPE && IsOfClass(message.hwnd, WC_COMBOBOXW) &&
      SendMessageW(message.hwnd, CB_GETDROPPEDSTATE, 0, 0))
    return false;
  // The view's keys work wherever the focus is, and letters switch the
  // look, unless a text box is typing them.
  const bool typing = IsOfClass(message.hwnd, WC_EDITW);
  if (!typing && message.hwnd != canvas_->hwnd() && canvas_->ViewKey(message.wParam)) return true;
  const bool modified = (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0;
  if (!modified && !typing) {
    for (std::size_t index = 0; index < kPreviewLookTabs.size(); ++index) {
      if (message.wParam == static_cast<WPARAM>(kPreviewLookTabs[index].key)) {
        RunHandler([this, index] { SelectLook(static_cast<int>(index)); });
        return true;
      }
    }
  }
  return keys_->Handle(message);
}

bool PreviewWindow::exporting() const { return export_worker_ != nullptr && export_worker_->busy(); }

void PreviewWindow::Export() {
  if (exporting()) return;
  const PreviewLook look = Look();
  const std::optional<std::string> chosen = ask_file_name(DialogKindOf(look));
  // Cancelled, nothing is written; or the main window closed the preview
  // while the dialog was open.
  if (!chosen || hwnd_ == nullptr) return;
  const std::optional<std::string> path = ConfirmExportTarget(hwnd_, *chosen);
  if (!path) return;
  // Everything the work reads is copied here, on the window's thread: what
  // is shown now is what is saved, whatever the user changes meanwhile.
  if (export_worker_ == nullptr) export_worker_ = std::make_unique<ExportWorker>(hwnd_, kExportDoneMessage);
  if (!export_worker_->Start([inputs = inputs_(), settings = Settings(), shape = ExportShapeOf(look), path = *path] {
        return RunFullSizeExport(inputs, settings, shape, path);
      }))
    return;
  // This window takes no input until the export is done; the main window
  // keeps working, and the pointer shows that the preview is busy.
  EnableWindow(hwnd_, FALSE);
  POINT pointer{};
  GetCursorPos(&pointer);
  SetCursorPos(pointer.x, pointer.y);  // asks for WM_SETCURSOR at once
}

void PreviewWindow::OnExportDone() {
  if (export_worker_ == nullptr) return;
  const ExportNotice notice = export_worker_->Finish();
  EnableWindow(hwnd_, TRUE);
  SetForegroundWindow(hwnd_);
  show_notice(notice);
}

}  // namespace quorlin
