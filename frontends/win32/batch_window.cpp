/*
 * Runs the batch window that turns a list of photos into main pictures. Create registers the
 * class, makes the top-level window owned by the main window, builds the controls, starts the
 * previewer and hooks the queue's listener. Worker threads only post kRowMessage and
 * kPicturesMessage; HandleMessage turns these, timer ticks and commands into calls on the window's
 * thread inside RunHandler. Settings move from the controls into settings_ through ReadSettings
 * and back through ShowSettings, which showing_settings_ guards. Every change asks for a new
 * preview of the selected row, and only the newest generation is shown. Start copies the settings
 * into a MainPictureBatchRun shared with the workers. The progress timer polls until the queue
 * stops, and RunEnded then reports the end, or destroys the window if a close was agreed during
 * the run.
 */
#include "frontends/win32/batch_window.h"

#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "core/batch/batch_inputs.h"
#include "core/batch/batch_window_texts.h"
#include "core/form/accessible_names.h"
#include "core/form/failure_text.h"
#include "core/listing/main_picture.h"
#include "core/pipeline/full_size_pipeline.h"
#include "frontends/win32/batch_dialogs.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/control_accessible.h"
#include "frontends/win32/drop_target.h"
#include "frontends/win32/gui_font.h"
#include "frontends/win32/preview_canvas.h"
#include "frontends/win32/resources/resource_ids.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/wide_text.h"
#include "frontends/win32/window_class.h"

namespace quorlin {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinBatchWindow";
// Posted by the queue's workers when a row changed, and by the previewer
// when a thumbnail or a preview waits.
constexpr UINT kRowMessage = WM_APP + 1;
// kPicturesMessage carries nothing; OnPicturesReady takes every thumbnail and the preview that
// wait.
constexpr UINT kPicturesMessage = WM_APP + 2;
// While a run goes on, the count, the rate and the time left are shown
// again this often; the end of the run is noticed on the same beat.
constexpr UINT_PTR kProgressTimer = 1;
// 250 ms gives four updates a second.
constexpr UINT kProgressMilliseconds = 250;

// 开始 is the window's default button and 关闭 its cancel button, so Enter
// and Esc reach them as in any dialog.
constexpr int kStartId = IDOK;
// With IDCANCEL as its id, Esc turns into a WM_COMMAND for 关闭 that has no control handle, and
// OnCommand handles it the same way as a click.
constexpr int kCloseId = IDCANCEL;
// Only these controls get ids of their own; the others are made with id 0, and OnCommand tells
// them apart by handle.
constexpr int kCanvasId = 100;
constexpr int kKeyColourId = 101;
constexpr int kBackgroundColourId = 102;

// The sizes at 96 dpi.
constexpr SIZE kFirstSize{1180, 760};
// Enforced through WM_GETMINMAXINFO after scaling, so the two settings columns and the run's
// buttons always have room.
constexpr SIZE kSmallestSize{980, 640};
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kColumnWidth = 230;
constexpr int kLabelHeight = 16;
constexpr int kEditHeight = 22;
constexpr int kCheckHeight = 20;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 88;
constexpr int kArrowsWidth = 18;
constexpr int kComboListHeight = 160;
// Scaled to the window's DPI wherever it is used; at 144 dpi the side is 72 pixels.
constexpr int kThumbnailSide = 48;
constexpr int kProgressHeight = 18;
// The share of the left side's height the list takes above the preview.
constexpr int kListPercent = 45;

// The longest side a preview's photo is shrunk to: enough to judge the
// cut and the fill on a canvas shown at window size.
constexpr PixelSize kPreviewPhotoBound{1024, 1024};

std::wstring Wide(std::string_view text) { return Utf8ToWide(std::string(text)); }

// A text length that comes back negative is treated as 0. The buffer has room for the terminator,
// and the text is cut to the count actually copied, so a text that shrank in between ends
// correctly.
std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return WideToUtf8(text);
}

// A class name longer than 31 characters is cut short and will not match. The comparison ignores
// case.
bool IsOfClass(HWND hwnd, const wchar_t* name) {
  wchar_t found[32] = {};
  GetClassNameW(hwnd, found, 32);
  return lstrcmpiW(found, name) == 0;
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND button, bool checked) {
  SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Judged against the same bounds the edit's arrows were given.
int ReadNumber(HWND edit, int low, int high) {
  SettingRange range{low, high};
  return NumberFromText(TextOf(edit), range);
}

std::string FileName(const std::string& path) {
  // Either separator counts. A path without one is returned whole, and a trailing separator gives
  // an empty name.
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text a drop target hands on, back into its paths.
std::vector<std::string> SplitDropped(const std::string& text) {
  std::vector<std::string> paths;
  // Without a CRLF the text is a single path, or no path at all when it is empty.
  if (text.find("\r\n") == std::string::npos) {
    if (!text.empty()) paths.push_back(text);
    return paths;
  }
  std::size_t start = 0;
  // Takes each stretch that a CRLF ends and skips empty stretches: "a\r\n\r\nb\r\n" gives a and b.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    if (end > start) paths.push_back(text.substr(start, end - start));
  return paths;
}

// The folder of the running program, UTF-8.
std::string ProgramFolder() {
  // Starts at MAX_PATH characters and doubles the buffer while the name fills it completely.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A failed call gives an empty folder.
    if (length == 0) return {};
    // A length equal to the buffer's size means the name was cut, so the loop tries again with a
    // larger buffer.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Gives up at 32768 characters, the longest path the system takes, and returns an empty
    // folder.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  // Drops the program's file name and keeps its folder.
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.resize(slash);
  return WideToUtf8(path);
}

std::string PicturesFolder() {
  PWSTR path = nullptr;
  std::string folder;
  // Empty when the known folder can't be found. The buffer is freed either way, and freeing a null
  // pointer does nothing.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path))) folder = WideToUtf8(path);
  CoTaskMemFree(path);
  return folder;
}

// A thumbnail as the list's image list takes it: a 32-bit bitmap of the
// list's square, the photo centred on the window's colour.
HBITMAP ThumbnailBitmap(const Image& photo, int side) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The DIB section gives direct access to its pixel memory through bits. On failure the caller
  // gets null and the row keeps no thumbnail.
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // Fills the square with the window colour in blue-green-red order with an opaque alpha, so the
  // margins around a smaller photo match the list's own background.
  for (int i = 0; i < side * side; ++i) {
    pixels[4 * i] = GetBValue(window);
    pixels[4 * i + 1] = GetGValue(window);
    pixels[4 * i + 2] = GetRValue(window);
    pixels[4 * i + 3] = 255;
  }
  // A photo larger than the square is cut, not shrunk. Centring a 48×30 thumbnail on side 48 puts
  // it at left 0, top 9.
  const int width = std::min(photo.width, side), height = std::min(photo.height, side);
  const int left = (side - width) / 2, top = (side - height) / 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = photo.Row(y);
    std::uint8_t* to = pixels + 4 * ((top + y) * side + left);
    for (int x = 0; x < width; ++x) {
      // Copies each channel straight across, so the photo's 3-byte pixels must already be in the
      // DIB's blue-green-red order.
      to[4 * x] = from[3 * x];
      to[4 * x + 1] = from[3 * x + 1];
      to[4 * x + 2] = from[3 * x + 2];
    }
  }
  return bitmap;
}

// Where the first window goes: its first size within the owner's screen's
// work area, centred there.
RECT FirstPlace(HWND owner, const DpiScale& scale) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // With no monitor for the owner, including a null owner, the primary screen is used.
  GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // The first size is clamped to the work area. For example, 1180×760 at 150% is 1770×1140; on a
  // 1920×1040 work area the height becomes 1040 and the top lands at the area's top.
  const LONG width = std::min<LONG>(scale.Scale(kFirstSize.cx), area.right - area.left);
  const LONG height = std::min<LONG>(scale.Scale(kFirstSize.cy), area.bottom - area.top);
  const LONG left = area.left + (area.right - area.left - width) / 2;
  const LONG top = area.top + (area.bottom - area.top - height) / 2;
  return {left, top, left + width, top + height};
}

void Place(HWND hwnd, int left, int top, int width, int height) {
  // A null handle is skipped, and sizes are clamped at 0 when the window is too small to fit them.
  if (hwnd == nullptr) return;
  SetWindowPos(hwnd, nullptr, left, top, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::unique_ptr<BatchWindow> BatchWindow::Create(HWND owner, InputsSource inputs, PreviewSettings& keying,
                                                 std::function<void()> on_closed) {
  // The list view, progress bar and arrows need their common control classes registered before any
  // of them is created.
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  WindowClassTraits traits;
  traits.name = kClassName;
  traits.procedure = &WindowProcedure<BatchWindow>;
  traits.icon = LoadIconW(ThisModule(), MAKEINTRESOURCEW(IDI_QUORLIN));
  traits.cursor = LoadCursorW(nullptr, IDC_ARROW);
  traits.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  // If the class can't be registered, no window is made and the caller gets null.
  if (!RegisterWindowClass(traits)) return nullptr;
  // The object exists before its window does: window.get() is the creation parameter, and hwnd_ is
  // then checked rather than the returned handle, so hwnd_ must be set while the window is being
  // created.
  std::unique_ptr<BatchWindow> window(new BatchWindow(std::move(inputs), keying, std::move(on_closed)));
  const RECT place = FirstPlace(owner, DpiScale::Of(owner));
  // Owned by the main window, not modal: the main window keeps working.
  CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Wide(kBatchWindowTitle).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place.left, place.top, place.right - place.left,
                  place.bottom - place.top, owner, nullptr, ThisModule(), window.get());
  if (window->hwnd_ == nullptr) return nullptr;
  window->post_to_ = window->hwnd_;
  // on_closed_ is cleared before DestroyWindow, so OnDestroy does not tell the owner that a window
  // it never received has closed.
  if (!window->CreateControls()) {
    window->on_closed_ = nullptr;
    DestroyWindow(window->hwnd_);
    return nullptr;
  }
  // The previewer's callback and the queue's listener capture the handle, not this, and they only
  // post. The window's thread does the rest.
  const HWND post_to = window->hwnd_;
  const int side = window->scale_.Scale(kThumbnailSide);
  // The previewer makes square thumbnails at the list's scaled side and shrinks preview photos to
  // kPreviewPhotoBound.
  window->previewer_ = std::make_unique<BatchPreviewer>(PixelSize{side, side}, kPreviewPhotoBound,
                                                        [post_to] { PostMessageW(post_to, kPicturesMessage, 0, 0); });
  // The queue's listener runs on its workers: it only posts.
  window->queue_.SetListener(
      [post_to](std::size_t row) { PostMessageW(post_to, kRowMessage, static_cast<WPARAM>(row), 0); });
  ShowWindow(window->hwnd_, SW_SHOW);
  window->Raise();
  return window;
}

BatchWindow::BatchWindow(InputsSource inputs, PreviewSettings& keying, std::function<void()> on_closed)
    : inputs_(std::move(inputs)), on_closed_(std::move(on_closed)), keyer_(keying) {
  // Starts from a copy of the session's keying. keyer_ is bound to the same PreviewSettings, and
  // ReadSettings copies its values back into settings_.
  settings_.keying = keying;
  // The default output folder comes from the program's folder and the user's pictures folder.
  settings_.output_folder = MainPictureFolder(ProgramFolder(), PicturesFolder());
  // The dialogs are replaceable members; these defaults open the system dialogs owned by this
  // window.
  ask_files = [this] { return ChooseWithDialog(hwnd_, false); };
  ask_folder = [this]() -> std::optional<std::string> {
    std::vector<std::string> chosen = ChooseWithDialog(hwnd_, true);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
  };
  ask_existing = [this](std::size_t existing) -> std::optional<bool> {
    // An answer of 1 means replace and 2 means skip. A cancel, answer 0, becomes nullopt, and
    // Start then gives up.
    const int answer = AskWithAnswers(hwnd_, ExistingQuestion(existing), kExistingReplaceText, kExistingSkipText, true);
    if (answer == 0) return std::nullopt;
    return answer == 1;
  };
  ask_close_while_running = [this] {
    // No cancel is offered here: any answer other than the first means the run goes on.
    return AskWithAnswers(hwnd_, kCloseWhileRunningText, kCloseWhileRunningYes, kCloseWhileRunningNo, false) == 1;
  };
  show_run_end = [this](const std::string& text, bool failures) {
    MessageBoxW(hwnd_, Utf8ToWide(text).c_str(), Wide(kRunEndTitle).c_str(),
                MB_OK | (failures ? MB_ICONWARNING : MB_ICONINFORMATION));
  };
  show_refusal = [this](const std::string& text) {
    MessageBoxW(hwnd_, Utf8ToWide(text).c_str(), Wide(kBatchWindowTitle).c_str(), MB_OK | MB_ICONINFORMATION);
  };
}

BatchWindow::~BatchWindow() {
  // The workers end first; then nothing posts to the window.
  queue_.Stop();
  queue_.Wait();
  previewer_.reset();
  // Cleared so that the OnDestroy which DestroyWindow triggers does not call back into the owner
  // from inside this destructor.
  on_closed_ = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void BatchWindow::Raise() {
  if (hwnd_ == nullptr) return;
  // A minimised window is restored before it is brought forward, and focus goes to 开始.
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
  SetFocus(start_);
}

LRESULT BatchWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      // WM_SIZE already arrives during CreateWindowExW, before any control exists, so Layout waits
      // for created_.
      if (created_) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The smallest size is scaled to the window's current DPI on each request.
      limits->ptMinTrackSize = {scale_.Scale(kSmallestSize.cx), scale_.Scale(kSmallestSize.cy)};
      return 0;
    }
    case DM_GETDEFID:
      // This tells IsDialogMessage that 开始 is the default button, which Enter then presses.
      return MAKELRESULT(kStartId, DC_HASDEFID);
    case WM_COMMAND:
      // Commands sent while the controls are still being built are dropped.
      if (created_) OnCommand(reinterpret_cast<HWND>(lparam), LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      // Not guarded by created_: OnNotify checks handles itself, and keyer_ sees each notification
      // first.
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_DPICHANGED: {
      // The new DPI is in HIWORD of wparam. The system's suggested rectangle is applied, and the
      // fonts and layout are rebuilt for the new scale.
      scale_ = DpiScale(HIWORD(wparam));
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyFont();
      Layout();
      return 0;
    }
    case kRowMessage:
      // Posted by a queue worker with the row in wparam; RunHandler keeps a run-time error from
      // leaving the window procedure.
      RunHandler([this, row = static_cast<std::size_t>(wparam)] { OnRowChanged(row); });
      return 0;
    case kPicturesMessage:
      RunHandler([this] { OnPicturesReady(); });
      return 0;
    case WM_TIMER:
      // Timers other than the progress timer are ignored.
      if (wparam == kProgressTimer) RunHandler([this] { OnTimer(); });
      return 0;
    case WM_CLOSE:
      // WM_CLOSE never reaches DefWindowProc, so a close always goes through OnClose and its
      // question during a run.
      RunHandler([this] { OnClose(); });
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

HWND BatchWindow::NewControl(const wchar_t* window_class, std::string_view text, DWORD style, int id,
                             DWORD ex_style) {
  // Created at zero size; Layout places every control afterwards.
  return CreateWindowExW(ex_style, window_class, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
}

HWND BatchWindow::NewNumber(int low, int high, int value, HWND* arrows) {
  const HWND edit =
      NewControl(WC_EDITW, std::to_string(value), WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 0, WS_EX_CLIENTEDGE);
  // The arrows keep the edit's number: they set its text, read it back
  // before a step, and move it with the arrow keys.
  *arrows = NewControl(UPDOWN_CLASSW, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
  // A null result tells CreateControls to fail, which makes Create fail too.
  if (edit == nullptr || *arrows == nullptr) return nullptr;
  SendMessageW(*arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  // The range goes in wparam for the low end and lparam for the high end. UDS_SETBUDDYINT keeps
  // the edit's text equal to the position.
  SendMessageW(*arrows, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  SendMessageW(*arrows, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
  return edit;
}

bool BatchWindow::CreateControls() {
  // The scale is read once the window exists, and WM_DPICHANGED updates it later.
  scale_ = DpiScale::Of(hwnd_);
  // The list: a report view with a thumbnail in its first column.
  list_ = NewControl(WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, WS_EX_CLIENTEDGE);
  if (list_ == nullptr) return false;
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_SUBITEMIMAGES);
  const int side = scale_.Scale(kThumbnailSide);
  // Thumbnails are added one at a time as they arrive; the list starts with room for 16 and grows
  // by 16.
  thumbnails_ = ImageList_Create(side, side, ILC_COLOR32, 16, 16);
  ListView_SetImageList(list_, thumbnails_, LVSIL_SMALL);
  // The state column takes what the others leave (see Layout).
  const std::array<int, 4> widths = {side + 12, 170, 90, 120};
  for (std::size_t column = 0; column < kBatchColumns.size(); ++column) {
    std::wstring text = Wide(kBatchColumns[column]);
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT | LVCF_WIDTH;
    item.pszText = text.data();
    item.cx = column == 0 ? widths[0] : scale_.Scale(widths[column]);
    ListView_InsertColumn(list_, static_cast<int>(column), &item);
  }
  add_ = NewControl(WC_BUTTONW, kBatchAddText, WS_TABSTOP | BS_PUSHBUTTON);
  remove_ = NewControl(WC_BUTTONW, kBatchRemoveText, WS_TABSTOP | BS_PUSHBUTTON);
  clear_ = NewControl(WC_BUTTONW, kBatchClearText, WS_TABSTOP | BS_PUSHBUTTON);

  canvas_ = std::make_unique<PreviewCanvas>();
  if (!canvas_->Create(hwnd_, kCanvasId)) return false;
  preview_status_ = NewControl(WC_STATICW, kBatchPreviewEmpty, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);

  // The main picture's settings.
  preset_label_ = NewControl(WC_STATICW, kBatchPresetLabel, SS_NOPREFIX);
  preset_ = NewControl(WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
  for (const ListingPreset& preset : ListingPresets())
    SendMessageW(preset_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(PresetText(preset)).c_str()));
  // The open list is wide enough for whom each preset serves.
  SendMessageW(preset_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(scale_.Scale(320)), 0);
  canvas_label_ = NewControl(WC_STATICW, kBatchCanvasLabel, SS_NOPREFIX);
  // Both sides are kept between kMinCanvasSide and kMaxCanvasSide by the arrows and again when
  // read.
  width_edit_ = NewNumber(kMinCanvasSide, kMaxCanvasSide, settings_.width, &width_arrows_);
  times_ = NewControl(WC_STATICW, "×", SS_NOPREFIX | SS_CENTER);
  height_edit_ = NewNumber(kMinCanvasSide, kMaxCanvasSide, settings_.height, &height_arrows_);
  fill_label_ = NewControl(WC_STATICW, kBatchFillLabel, SS_NOPREFIX);
  fill_edit_ = NewNumber(1, 100, settings_.fill_percent, &fill_arrows_);
  percent_ = NewControl(WC_STATICW, "%", SS_NOPREFIX);
  background_label_ = NewControl(WC_STATICW, kBatchBackgroundLabel, SS_NOPREFIX);
  background_ = NewControl(WC_COMBOBOXW, "", WS_TABSTOP | CBS_DROPDOWNLIST);
  for (const std::string_view choice : kBatchBackgroundChoices)
    SendMessageW(background_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice).c_str()));
  background_colour_ = std::make_unique<ColourButton>(settings_.background_colour);
  if (!background_colour_->Create(hwnd_, kBackgroundColourId, RECT{})) return false;
  shadow_ = NewControl(WC_BUTTONW, kBatchShadowText, WS_TABSTOP | BS_AUTOCHECKBOX);
  output_label_ = NewControl(WC_STATICW, kBatchOutputLabel, SS_NOPREFIX);
  output_edit_ = NewControl(WC_EDITW, settings_.output_folder, WS_TABSTOP | ES_AUTOHSCROLL, 0, WS_EX_CLIENTEDGE);
  browse_ = NewControl(WC_BUTTONW, kBatchBrowseText, WS_TABSTOP | BS_PUSHBUTTON);
  open_folder_ = NewControl(WC_BUTTONW, kBatchOpenFolderText, WS_TABSTOP | BS_PUSHBUTTON);
  existing_label_ = NewControl(WC_STATICW, kBatchExistingLabel, SS_NOPREFIX);
  existing_ = NewControl(WC_COMBOBOXW, "", WS_TABSTOP | CBS_DROPDOWNLIST);
  for (const std::string_view choice : kBatchExistingChoices)
    SendMessageW(existing_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice).c_str()));

  // The key and the keyer's controls, from the core's settings table. The
  // keyer's controls under a heading and a rule, as a dialog's
  // section: a group box around them would leave its inside unpainted in
  // a window that clips its children.
  keyer_group_ = NewControl(WC_STATICW, kBatchKeyerGroup, SS_NOPREFIX | WS_GROUP);
  keyer_rule_ = NewControl(WC_STATICW, "", SS_ETCHEDHORZ);
  if (!keyer_.Create(hwnd_, kKeyColourId)) return false;
  // A main picture's shadow is the picture's own setting above, kept by
  // default where the preview's composites start without it.
  ShowWindow(keyer_.control(PreviewSetting::kShadow), SW_HIDE);
  // The pick tool stands under the key colour, a button that stays down
  // while the preview shows the photo to pick from.
  pick_ = NewControl(WC_BUTTONW, kBatchPickKeyText, WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE);
  // Puts the pick button beneath the key colour, both in the keyer's column and in its tab order.
  keyer_.AddBeneath(PreviewSetting::kKeyColour, pick_);
  // Picks come from the canvas; wrapped so that a run-time error is reported at this edge.
  canvas_->on_picked = [this](std::int32_t x, std::int32_t y) { RunHandler([this, x, y] { OnPicked(x, y); }); };

  progress_ = NewControl(PROGRESS_CLASSW, "", PBS_SMOOTH);
  status_ = NewControl(WC_STATICW, "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);
  start_ = NewControl(WC_BUTTONW, kBatchStartText, WS_TABSTOP | BS_DEFPUSHBUTTON, kStartId);
  stop_ = NewControl(WC_BUTTONW, kBatchStopText, WS_TABSTOP | BS_PUSHBUTTON);
  close_ = NewControl(WC_BUTTONW, kBatchCloseText, WS_TABSTOP | BS_PUSHBUTTON, kCloseId);
  // Any control that failed to be created fails the whole window, and Create then destroys it.
  for (HWND control : {add_, remove_, clear_, preview_status_, preset_, width_edit_, height_edit_, fill_edit_,
                       background_, shadow_, output_edit_, browse_, open_folder_, existing_, keyer_group_, keyer_rule_, pick_, progress_, status_, start_, stop_, close_})
    if (control == nullptr) return false;

  // Drops anywhere on the window add to the list.
  drop_target_ = ComPtr<DropTarget>::Adopt(DropTarget::Create([this](const std::string& text) {
    // The dropped text is split into paths on arrival, and Add ignores it while a run goes on.
    RunHandler([this, paths = SplitDropped(text)] { Add(paths); });
  }));
  // The target itself refuses drops during a run, so the cursor shows that nothing would be added.
  drop_target_->RefuseWhile([this] { return running(); });
  drop_target_->Register(hwnd_);

  NameForAccessibility();
  // ShowSettings and ApplyFont run before the change handlers are set, so filling in the starting
  // values asks for no preview.
  ShowSettings();
  ApplyFont();
  keyer_.on_change = [this](PreviewSetting setting) {
    // A key colour chosen means the key is that colour, not found anew.
    if (setting == PreviewSetting::kKeyColour && settings_.keying.value(PreviewSetting::kAutoKey) != 0)
      SendMessageW(keyer_.control(PreviewSetting::kAutoKey), BM_CLICK, 0, 0);
    // A setting that decides which other controls apply can change the keyer's column, so the
    // whole window is laid out again.
    if (DecidesOtherControls(setting)) Layout();
    SettingsChanged();
  };
  background_colour_->set_on_change([this](ColourValue) {
    // Setting the colour from ShowSettings also fires this, so it is ignored while the window
    // shows its own values.
    if (created_ && !showing_settings_) SettingsChanged();
  });
  // From here, commands, sizes and changes are acted on.
  created_ = true;
  ShowEnabled();
  Layout();
  ShowProgress();
  return true;
}

void BatchWindow::NameForAccessibility() {
  // Edits and boxes take the name of the label above them; these have none
  // there, or one that says too little.
  accessible_ = std::make_unique<ControlAccessible>();
  accessible_->Name(canvas_->hwnd(), kBatchPreviewEmpty, AccessibleRole::kPicture);
  accessible_->Name(width_edit_, std::string(kBatchCanvasLabel) + " 宽", AccessibleRole::kEditableText);
  accessible_->Name(height_edit_, std::string(kBatchCanvasLabel) + " 高", AccessibleRole::kEditableText);
  accessible_->Name(fill_edit_, kBatchFillLabel, AccessibleRole::kEditableText);
  accessible_->Name(background_colour_->hwnd(), kBatchBackgroundChoices[1], AccessibleRole::kColourChooser);
  accessible_->Name(output_edit_, kBatchOutputLabel, AccessibleRole::kEditableText);
  keyer_.Name(*accessible_);
}

void BatchWindow::ApplyFont() {
  // A new font for the current scale goes to every direct child, and TRUE redraws each one.
  font_ = CreateMessageFont(scale_);
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void BatchWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int margin = scale_.Scale(kMargin), gap = scale_.Scale(kGap);
  const int column = scale_.Scale(kColumnWidth);
  const int label = scale_.Scale(kLabelHeight), edit = scale_.Scale(kEditHeight);
  const int check = scale_.Scale(kCheckHeight), button = scale_.Scale(kButtonHeight);
  const int button_width = scale_.Scale(kButtonWidth), arrows = scale_.Scale(kArrowsWidth);
  const int combo_list = scale_.Scale(kComboListHeight);

  // The foot: the progress bar and its text, the run's buttons at the right.
  const int foot = client.bottom - margin - button;
  // For example, 1180-10-264-12 puts the three buttons from x=894, which leaves 874 pixels for the
  // bar and the status text.
  const int buttons_left = client.right - margin - 3 * button_width - 2 * gap;
  Place(start_, buttons_left, foot, button_width, button);
  Place(stop_, buttons_left + button_width + gap, foot, button_width, button);
  Place(close_, buttons_left + 2 * (button_width + gap), foot, button_width, button);
  const int bar_width = buttons_left - 2 * margin;
  Place(progress_, margin, foot - gap - scale_.Scale(kProgressHeight), bar_width, scale_.Scale(kProgressHeight));
  Place(status_, margin, foot, bar_width, button);
  const int body_bottom = foot - 2 * gap - scale_.Scale(kProgressHeight);

  // Two columns of settings at the right; the list and the preview fill
  // the rest.
  const int keyer_left = client.right - margin - column;
  const int settings_left = keyer_left - margin - column;
  const int left_width = settings_left - 2 * margin;
  // For example, (694-10)×45/100 gives a list 307 pixels high.
  const int list_height = (body_bottom - margin) * kListPercent / 100;
  Place(list_, margin, margin, left_width, list_height);
  // The state column stretches to take whatever width the other columns leave.
  ListView_SetColumnWidth(list_, static_cast<int>(kBatchColumns.size()) - 1, LVSCW_AUTOSIZE_USEHEADER);
  const int list_buttons = margin + list_height + gap;
  Place(add_, margin, list_buttons, button_width, button);
  Place(remove_, margin + button_width + gap, list_buttons, button_width, button);
  Place(clear_, margin + 2 * (button_width + gap), list_buttons, button_width, button);
  const int preview_top = list_buttons + button + gap;
  Place(canvas_->hwnd(), margin, preview_top, left_width, body_bottom - preview_top - label - gap);
  Place(preview_status_, margin, body_bottom - label, left_width, label);

  int y = margin;
  const auto labelled = [&](HWND hwnd) {
    Place(hwnd, settings_left, y, column, label);
    y += label + 2;
  };
  labelled(preset_label_);
  // A drop-down box's height includes its open list, so the list can show several presets.
  Place(preset_, settings_left, y, column, edit + combo_list);
  y += edit + gap;
  labelled(canvas_label_);
  // (230-20)/2 gives each number 105 pixels, of which the edit takes 87 and its arrows the rest.
  const int number = (column - scale_.Scale(20)) / 2;
  Place(width_edit_, settings_left, y, number - arrows, edit);
  // The buddy is set again after the edit moves, so the right-aligned arrows follow it to its new
  // place.
  SendMessageW(width_arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(width_edit_), 0);
  Place(times_, settings_left + number, y + scale_.Scale(3), scale_.Scale(20), label);
  Place(height_edit_, settings_left + number + scale_.Scale(20), y, number - arrows, edit);
  SendMessageW(height_arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(height_edit_), 0);
  y += edit + gap;
  labelled(fill_label_);
  Place(fill_edit_, settings_left, y, number - arrows, edit);
  SendMessageW(fill_arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fill_edit_), 0);
  Place(percent_, settings_left + number + scale_.Scale(4), y + scale_.Scale(3), scale_.Scale(20), label);
  y += edit + gap;
  labelled(background_label_);
  const int swatch = scale_.Scale(40);
  Place(background_, settings_left, y, column - swatch - gap, edit + combo_list);
  Place(background_colour_->hwnd(), settings_left + column - swatch, y, swatch, edit);
  y += edit + gap;
  Place(shadow_, settings_left, y, column, check);
  y += check + 2 * gap;
  labelled(output_label_);
  Place(output_edit_, settings_left, y, column, edit);
  y += edit + gap;
  const int half = (column - gap) / 2;
  Place(browse_, settings_left, y, half, button);
  Place(open_folder_, settings_left + half + gap, y, column - half - gap, button);
  y += button + 2 * gap;
  labelled(existing_label_);
  Place(existing_, settings_left, y, column, edit + combo_list);

  y = margin;
  Place(keyer_group_, keyer_left, y, column, label);
  y += label + 2;
  Place(keyer_rule_, keyer_left, y, column, 2);
  keyer_.Layout(scale_, keyer_left, y + gap, column);
  // The whole window is repainted, because with WS_CLIPCHILDREN the gaps the moved controls leave
  // are not otherwise erased.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void BatchWindow::ShowSettings() {
  // Setting the arrows' positions rewrites the edits, and the EN_CHANGE notes that causes would
  // otherwise read half-shown settings back.
  showing_settings_ = true;
  const auto presets = ListingPresets();
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (&presets[i] == settings_.preset) SendMessageW(preset_, CB_SETCURSEL, i, 0);
  SendMessageW(width_arrows_, UDM_SETPOS32, 0, settings_.width);
  SendMessageW(height_arrows_, UDM_SETPOS32, 0, settings_.height);
  SendMessageW(fill_arrows_, UDM_SETPOS32, 0, settings_.fill_percent);
  SendMessageW(background_, CB_SETCURSEL, static_cast<WPARAM>(settings_.background), 0);
  background_colour_->set_colour_value(settings_.background_colour);
  SetChecked(shadow_, settings_.keep_shadow);
  SetWindowTextW(output_edit_, Utf8ToWide(settings_.output_folder).c_str());
  SendMessageW(existing_, CB_SETCURSEL, static_cast<WPARAM>(settings_.existing), 0);
  showing_settings_ = false;
}

void BatchWindow::ReadSettings() {
  const LRESULT preset = SendMessageW(preset_, CB_GETCURSEL, 0, 0);
  const auto presets = ListingPresets();
  // A preset is applied only when the box names a different one, compared by address. An index of
  // CB_ERR (-1) is skipped.
  if (preset >= 0 && static_cast<std::size_t>(preset) < presets.size() && &presets[preset] != settings_.preset) {
    // A preset chosen brings its canvas and fill into the boxes.
    settings_.ChoosePreset(presets[preset]);
    // The preset's canvas and fill are shown before the boxes are read below; otherwise the old
    // numbers would overwrite them.
    ShowSettings();
  }
  settings_.width = ReadNumber(width_edit_, kMinCanvasSide, kMaxCanvasSide);
  settings_.height = ReadNumber(height_edit_, kMinCanvasSide, kMaxCanvasSide);
  settings_.fill_percent = ReadNumber(fill_edit_, 1, 100);
  const LRESULT background = SendMessageW(background_, CB_GETCURSEL, 0, 0);
  // An out-of-range index or CB_ERR keeps the previous background.
  if (background >= 0 && background < static_cast<LRESULT>(kBatchBackgroundChoices.size()))
    settings_.background = static_cast<BatchBackground>(background);
  settings_.background_colour = background_colour_->colour_value();
  settings_.keep_shadow = Checked(shadow_);
  settings_.output_folder = TextOf(output_edit_);
  const LRESULT existing = SendMessageW(existing_, CB_GETCURSEL, 0, 0);
  if (existing >= 0 && existing < static_cast<LRESULT>(kBatchExistingChoices.size()))
    settings_.existing = static_cast<ExistingFiles>(existing);
  // The keyer's values go into the settings a run or a preview will use.
  settings_.keying = keyer_.values();
}

void BatchWindow::ShowEnabled() {
  const bool idle = !running();
  for (HWND control : {add_, remove_, clear_, preset_, width_edit_, width_arrows_, height_edit_, height_arrows_,
                       fill_edit_, fill_arrows_, background_, shadow_, output_edit_, browse_, existing_, pick_,
                       start_})
    EnableWindow(control, idle);
  // The colour swatch takes input only when idle and the chosen background is a plain colour.
  EnableWindow(background_colour_->hwnd(), idle && settings_.background == BatchBackground::kColour);
  for (HWND control : keyer_.TabOrder()) {
    // The keyer's own rules decide which of its controls take input; a
    // run holds them all.
    if (!idle) EnableWindow(control, FALSE);
  }
  if (idle) {
    // When idle, each keyer control takes input as the current keying allows.
    for (std::size_t i = 0; i < kPreviewSettingCount; ++i) {
      const auto setting = static_cast<PreviewSetting>(i);
      EnableWindow(keyer_.control(setting), settings_.keying.Enables(setting));
    }
  }
  // Stop is enabled only during a run that has not already been told to stop.
  EnableWindow(stop_, !idle && !queue_.stopping());
}

void BatchWindow::SettingsChanged() {
  // Ignored before creation and while ShowSettings writes into the controls.
  if (!created_ || showing_settings_) return;
  ReadSettings();
  ShowEnabled();
  RequestPreview();
}

void BatchWindow::OnCommand(HWND control, int id, int code) {
  // A null control means Enter came through IsDialogMessage, which still gets here while 开始 is
  // disabled during a run, hence the check.
  if (id == kStartId && (control == nullptr || code == BN_CLICKED)) {
    if (IsWindowEnabled(start_)) Start();
  } else if (id == kCloseId && (control == nullptr || code == BN_CLICKED)) {
    // Posted rather than handled here, so closing always takes the OnClose path.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  } else if (control == stop_ && code == BN_CLICKED) {
    Stop();
  } else if (control == add_ && code == BN_CLICKED) {
    AddFromDialog();
  } else if (control == remove_ && code == BN_CLICKED) {
    RemoveSelected();
  } else if (control == clear_ && code == BN_CLICKED) {
    Clear();
  } else if (control == browse_ && code == BN_CLICKED) {
    BrowseFolder();
  } else if (control == open_folder_ && code == BN_CLICKED) {
    OpenFolder();
  } else if (control == pick_ && code == BN_CLICKED) {
    // The pressed tool switches the preview to the plain photo, and the released tool switches it
    // back to the main picture.
    canvas_->set_picking(Checked(pick_));
    RequestPreview();
  } else if (control == background_colour_->hwnd() && code == BN_CLICKED) {
    background_colour_->Choose();
  } else if (((control == preset_ || control == background_ || control == existing_) && code == CBN_SELCHANGE) ||
             ((control == width_edit_ || control == height_edit_ || control == fill_edit_ ||
               control == output_edit_) &&
              code == EN_CHANGE) ||
             (control == shadow_ && code == BN_CLICKED)) {
    SettingsChanged();
  } else if (control != nullptr) {
    // Whatever else comes from a control belongs to the keyer's controls.
    keyer_.OnCommand(control, code);
  }
}

LRESULT BatchWindow::OnNotify(const NMHDR& header) {
  if (const std::optional<LRESULT> drawn = keyer_.OnNotify(header)) return *drawn;
  if (background_colour_ != nullptr && header.hwndFrom == background_colour_->hwnd() && header.code == NM_CUSTOMDRAW)
    return background_colour_->OnCustomDraw(reinterpret_cast<const NMCUSTOMDRAW&>(header));
  if (header.hwndFrom == list_ && header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    // Only a change of the selected state asks for a preview; focus and other state changes are
    // ignored.
    if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED))
      RunHandler([this] { RequestPreview(); });
  } else if (header.hwndFrom == list_ && header.code == LVN_KEYDOWN) {
    if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE) RunHandler([this] { RemoveSelected(); });
  }
  return 0;
}

bool BatchWindow::HandleKey(MSG& message) {
  // Only messages for this window or one of its children are taken.
  if (hwnd_ == nullptr || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  // An open list closes on Esc, and only the list.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && IsOfClass(message.hwnd, WC_COMBOBOXW) &&
      SendMessageW(message.hwnd, CB_GETDROPPEDSTATE, 0, 0))
    return false;
  // The dialog's own keys: Tab and Shift+Tab through the controls, Enter
  // for the default button 开始, Esc for 关闭, the arrows within a group.
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

void BatchWindow::Add(const std::vector<std::string>& dropped) {
  if (running() || dropped.empty()) return;
  // The dropped paths become the queue's inputs; queue_.Add returns how many it took, and with
  // none nothing changes.
  const std::vector<std::string> inputs = BatchInputs(dropped);
  const std::size_t before = queue_.Rows().size();
  if (queue_.Add(inputs) == 0) return;
  AddListRows();
  std::vector<std::string> added;
  const std::vector<BatchRow> rows = queue_.Rows();
  // The new rows start at before, so only their thumbnails are asked for.
  for (std::size_t i = before; i < rows.size(); ++i) added.push_back(rows[i].subject);
  previewer_->LoadThumbnails(added);
  // The first photo added shows at once.
  if (!SelectedRow()) ListView_SetItemState(list_, static_cast<int>(before), LVIS_SELECTED | LVIS_FOCUSED,
                                            LVIS_SELECTED | LVIS_FOCUSED);
  ShowProgress();
}

void BatchWindow::AddFromDialog() {
  if (running()) return;
  const std::vector<std::string> chosen = ask_files();
  // The open dialog runs its own message loop, so the window is checked again before adding.
  if (hwnd_ != nullptr) Add(chosen);
}

void BatchWindow::RemoveSelected() {
  if (running()) return;
  // From the bottom up, so the rows above keep their places.
  for (int item = ListView_GetItemCount(list_) - 1; item >= 0; --item) {
    if (ListView_GetItemState(list_, item, LVIS_SELECTED) == 0) continue;
    // A row the queue refuses to remove stays in the list, so the list and the queue keep the same
    // rows.
    if (queue_.Remove(static_cast<std::size_t>(item))) ListView_DeleteItem(list_, item);
  }
  ShowProgress();
  RequestPreview();
}

void BatchWindow::Clear() {
  if (running()) return;
  // Removes from the last row down, so each index is still valid when it is removed.
  for (std::size_t row = queue_.Rows().size(); row > 0; --row) queue_.Remove(row - 1);
  ListView_DeleteAllItems(list_);
  ShowProgress();
  RequestPreview();
}

void BatchWindow::BrowseFolder() {
  const std::optional<std::string> folder = ask_folder();
  if (!folder || hwnd_ == nullptr) return;
  SetWindowTextW(output_edit_, Utf8ToWide(*folder).c_str());
}

void BatchWindow::OpenFolder() {
  // Reads the settings first, so the folder typed into the box is the one opened.
  ReadSettings();
  // The folder is made by a run's first picture; before that there may be
  // nothing to open, and the shell then opens nothing.
  ShellExecuteW(hwnd_, L"open", Utf8ToWide(settings_.output_folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void BatchWindow::AddListRows() {
  const std::size_t rows = queue_.Rows().size();
  // Adds items from the list's count up to the queue's, each with empty text and no image, and
  // ShowRow fills them.
  for (std::size_t row = static_cast<std::size_t>(ListView_GetItemCount(list_)); row < rows; ++row) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(row);
    item.iImage = I_IMAGENONE;
    item.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertItem(list_, &item);
    ShowRow(row);
  }
}

void BatchWindow::ShowRow(std::size_t row) {
  const BatchRow shown = queue_.Row(row);
  // An empty subject, or a row the list doesn't have yet, shows nothing.
  if (shown.subject.empty() || row >= static_cast<std::size_t>(ListView_GetItemCount(list_))) return;
  const int item = static_cast<int>(row);
  // Thumbnails and sizes are keyed by path, so rows with the same path share them.
  const auto thumbnail = thumbnail_index_.find(shown.subject);
  LVITEMW image{};
  image.mask = LVIF_IMAGE;
  image.iItem = item;
  image.iImage = thumbnail == thumbnail_index_.end() ? I_IMAGENONE : thumbnail->second;
  ListView_SetItem(list_, &image);
  const auto set_text = [&](int column, const std::string& text) {
    std::wstring wide = Utf8ToWide(text);
    ListView_SetItemText(list_, item, column, wide.data());
  };
  set_text(1, FileName(shown.subject));
  const auto size = size_text_.find(shown.subject);
  set_text(2, size == size_text_.end() ? "" : size->second);
  std::string state(BatchStateText(shown.state));
  // A failed row shows the reason after its state.
  if (shown.state == BatchState::kFailed) state += "：" + FailureText(shown.failure);
  set_text(3, state);
}

void BatchWindow::OnRowChanged(std::size_t row) {
  // A posted row message can arrive after the window is gone.
  if (hwnd_ == nullptr) return;
  ShowRow(row);
  ShowProgress();
}

void BatchWindow::OnPicturesReady() {
  if (previewer_ == nullptr || hwnd_ == nullptr) return;
  // Every thumbnail that waits is taken. One without a photo gets no size or image, but it is
  // still counted and its rows are shown again.
  for (BatchPreviewer::Thumbnail& thumbnail : previewer_->TakeThumbnails()) {
    if (thumbnail.photo) {
      size_text_[thumbnail.path] = SizeText(thumbnail.photo->width, thumbnail.photo->height);
      if (const HBITMAP bitmap = ThumbnailBitmap(thumbnail.photo->thumbnail, scale_.Scale(kThumbnailSide))) {
        thumbnail_index_[thumbnail.path] = ImageList_Add(thumbnails_, bitmap, nullptr);
        // The image list keeps its own copy, so the bitmap is deleted here.
        DeleteObject(bitmap);
      }
    }
    ++thumbnails_shown_;
    const std::vector<BatchRow> rows = queue_.Rows();
    for (std::size_t row = 0; row < rows.size(); ++row)
      if (rows[row].subject == thumbnail.path) ShowRow(row);
  }
  if (std::optional<BatchPreviewer::Preview> preview = previewer_->TakePreview()) {
    // An answer to an older request is dropped, so only the latest settings and selection are
    // shown.
    if (preview->generation != requested_preview_) return;
    shown_preview_ = preview->generation;
    // Records whether the canvas now holds the photo itself, which OnPicked requires before a pick
    // counts.
    shown_photo_ = preview->shows == BatchPreviewer::Shows::kPhoto && preview->picture;
    if (preview->picture) {
      const Image& picture = *preview->picture;
      const PixelSize full{picture.width, picture.height};
      SetWindowTextW(preview_status_, Utf8ToWide(FileName(preview->path) + "  →  " +
                                                 SizeText(picture.width, picture.height))
                                          .c_str());
      // Shows the whole picture and fits it to the canvas.
      canvas_->ShowPicture(std::move(*preview->picture), full, PicturePart{0, 0, full.width, full.height});
      canvas_->Fit();
    } else {
      // A picture that could not be made shows its failure in place of its size.
      SetWindowTextW(preview_status_,
                     Utf8ToWide(FileName(preview->path) + "：" + FailureText(preview->picture.failure())).c_str());
    }
  }
}

std::optional<std::size_t> BatchWindow::SelectedRow() const {
  const int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (item < 0) return std::nullopt;
  return static_cast<std::size_t>(item);
}

void BatchWindow::RequestPreview() {
  if (previewer_ == nullptr) return;
  const std::optional<std::size_t> row = SelectedRow();
  const std::string subject = row ? queue_.Row(*row).subject : std::string();
  // With no row selected, the status reads empty and nothing is asked for.
  if (subject.empty()) {
    SetWindowTextW(preview_status_, Wide(kBatchPreviewEmpty).c_str());
    return;
  }
  // The scene is decoded only for the scene background; otherwise the previewer gets null.
  std::shared_ptr<const Scene> scene = settings_.background == BatchBackground::kScene ? CurrentScene() : nullptr;
  SetWindowTextW(preview_status_, Wide(kBatchPreviewWorking).c_str());
  const auto shows = Checked(pick_) ? BatchPreviewer::Shows::kPhoto : BatchPreviewer::Shows::kMainPicture;
  // The returned generation is kept so OnPicturesReady can show only this request's answer.
  requested_preview_ = previewer_->RequestPreview(subject, settings_, std::move(scene), shows);
}

void BatchWindow::OnPicked(std::int32_t x, std::int32_t y) {
  // One pick per press of the tool, as with a picker in a paint program;
  // only a pixel of the photo itself counts.
  const std::optional<Image>& shown = canvas_->image();
  // The point is in the canvas image's pixels. On a 640×480 photo, (640, 10) is outside, so only
  // the tool is released.
  const bool on_photo = Checked(pick_) && shown_photo_ && shown.has_value() && x >= 0 && y >= 0 &&
                        x < shown->width && y < shown->height;
  // The tool is released whether the pick landed on the photo or not.
  SetChecked(pick_, false);
  canvas_->set_picking(false);
  if (on_photo) {
    const std::uint8_t* pixel = shown->Row(y) + 3 * x;  // blue, green, red
    // Setting the colour chooses 指定颜色 and asks for the main picture.
    keyer_.key_colour().set_colour_value(static_cast<ColourValue>(pixel[2]) |
                                         static_cast<ColourValue>(pixel[1]) << 8 |
                                         static_cast<ColourValue>(pixel[0]) << 16);
  }
  // Asks for a preview either way; with the tool released, it is the main picture again.
  RequestPreview();
}

std::shared_ptr<const Scene> BatchWindow::CurrentScene() {
  const ExportInputs inputs = inputs_();
  const std::span<const std::uint8_t> bytes = inputs.scene.bytes();
  // Cached by the address of the scene's bytes: the same buffer reuses the decoded scene, and a
  // new buffer is decoded again.
  if (bytes.data() == scene_bytes_ && scene_ != nullptr) return scene_;
  scene_bytes_ = bytes.data();
  Outcome<std::unique_ptr<Scene>> decoded = DecodeScene(bytes);
  // A failed decode stores null, so the next call tries again.
  scene_ = decoded ? std::shared_ptr<const Scene>(std::move(*decoded)) : nullptr;
  return scene_;
}

void BatchWindow::Start() {
  if (running()) return;
  ReadSettings();
  if (settings_.output_folder.empty()) {
    // An emptied box gets the default folder, which is shown again.
    settings_.output_folder = MainPictureFolder(ProgramFolder(), PicturesFolder());
    ShowSettings();
  }
  std::vector<BatchRow> rows = queue_.Rows();
  if (rows.empty()) {
    show_refusal(kNothingToRunText);
    return;
  }
  // Every row finished: 开始 makes them all again, with the settings as
  // they are now (once the question below, if any, is answered).
  const bool remake =
      std::none_of(rows.begin(), rows.end(), [](const BatchRow& row) { return row.state == BatchState::kWaiting; });
  std::shared_ptr<const Scene> scene;
  if (settings_.background == BatchBackground::kScene) {
    scene = CurrentScene();
    if (scene == nullptr) {
      // The scene background needs a scene that decodes; otherwise the run is refused before
      // anything changes.
      show_refusal(kNoSceneText);
      return;
    }
  }
  std::vector<std::string> subjects;
  for (const BatchRow& row : rows) subjects.push_back(row.subject);
  // A copy, so the answer below decides only this run, and the box keeps 询问 for the next one.
  MainPictureBatchSettings run_settings = settings_;
  if (settings_.existing == ExistingFiles::kAsk) {
    // Asked once, for the whole run, about the waiting rows' results.
    const std::vector<std::string> paths = MainPicturePaths(subjects, settings_.output_folder);
    std::vector<std::string> waiting;
    for (std::size_t row = 0; row < rows.size(); ++row)
      if (remake || rows[row].state == BatchState::kWaiting) waiting.push_back(paths[row]);
    const std::size_t existing = ExistingPaths(waiting).size();
    if (existing > 0) {
      const std::optional<bool> replace = ask_existing(existing);
      // Cancel, or a window that went while the question was open, starts nothing.
      if (!replace || hwnd_ == nullptr) return;
      run_settings.existing = *replace ? ExistingFiles::kReplace : ExistingFiles::kSkip;
    }
  }
  if (remake) {
    // The rows are set back to waiting only once every refusal and question is behind, and are
    // shown again.
    queue_.Reset();
    rows = queue_.Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) ShowRow(row);
  }
  // The run is shared by run_ and the workers' function, so it lives until both let go.
  run_ = std::make_shared<MainPictureBatchRun>(run_settings, std::move(scene), subjects, BatchMemoryBound());
  run_folder_ = settings_.output_folder;
  stopped_ = false;
  const std::size_t waiting = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const BatchRow& row) { return row.state == BatchState::kWaiting; }));
  std::shared_ptr<MainPictureBatchRun> run = run_;
  // If the queue won't start, the run is dropped and the window stays idle.
  if (!queue_.Start([run](const std::string& subject) { return run->Run(subject); }, BatchThreads(waiting))) {
    run_.reset();
    return;
  }
  // The timer both refreshes the progress and notices the run's end.
  SetTimer(hwnd_, kProgressTimer, kProgressMilliseconds, nullptr);
  ShowEnabled();
  ShowProgress();
  SetFocus(stop_);
}

void BatchWindow::Stop() {
  if (!running()) return;
  // Noted for the end's text. The queue stops taking rows, and the photos under way finish.
  stopped_ = true;
  queue_.Stop();
  ShowEnabled();
  ShowProgress();
}

void BatchWindow::OnTimer() {
  ShowProgress();
  // The end waits while the close's question is open: its answer decides
  // whether the end is told or the window goes.
  if (run_ != nullptr && !queue_.running() && !asking_) RunEnded();
}

void BatchWindow::ShowProgress() {
  const BatchProgress progress = queue_.Progress();
  // The range is at least 1, so an empty queue still has a valid bar.
  SendMessageW(progress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max<std::size_t>(progress.total, 1)));
  SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(progress.finished), 0);
  std::string text = ProgressText(progress);
  // Adds the stopping note while workers finish the rows under way.
  if (progress.running && queue_.stopping()) text += "，" + std::string(kBatchStopText) + "…";
  SetWindowTextW(status_, Utf8ToWide(text).c_str());
}

void BatchWindow::RunEnded() {
  // The timer is killed first, so the message box below does not run this again.
  KillTimer(hwnd_, kProgressTimer);
  // Joins the workers before the run is released.
  queue_.Wait();
  run_.reset();
  // Rows whose messages are still on their way show their end now.
  const std::size_t rows = queue_.Rows().size();
  for (std::size_t row = 0; row < rows; ++row) ShowRow(row);
  ShowEnabled();
  ShowProgress();
  // A close agreed during the run destroys the window instead of reporting the end.
  if (closing_) {
    DestroyWindow(hwnd_);
    return;
  }
  const BatchProgress progress = queue_.Progress();
  SetFocus(start_);
  show_run_end(RunEndText(progress, run_folder_, stopped_), progress.failed > 0);
}

void BatchWindow::OnClose() {
  if (!running()) {
    DestroyWindow(hwnd_);
    return;
  }
  // A second close while the window is waiting to go is ignored.
  if (closing_) return;
  // asking_ holds back RunEnded while the question is open, so the answer decides between
  // reporting the end and closing.
  asking_ = true;
  const bool close = ask_close_while_running();
  asking_ = false;
  // Answering no, or a window destroyed while the question was open, leaves things as they are.
  if (!close || hwnd_ == nullptr) return;
  // The photos under way are finished, whole; the window goes once they
  // are.
  closing_ = true;
  Stop();
  // Hidden, not destroyed, until the rows under way finish and RunEnded destroys it.
  ShowWindow(hwnd_, SW_HIDE);
}

void BatchWindow::OnDestroy() {
  KillTimer(hwnd_, kProgressTimer);
  // A run still going (the main window closed) stops with the photos under
  // way written whole.
  queue_.Stop();
  queue_.Wait();
  run_.reset();
  if (drop_target_) drop_target_->Revoke();
  // Handlers that capture this are cleared before the controls go.
  keyer_.on_change = nullptr;
  if (accessible_ != nullptr)
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
      accessible_->Clear(child);
  if (background_colour_ != nullptr) background_colour_->set_on_change(nullptr);
  if (thumbnails_ != nullptr) {
    ImageList_Destroy(thumbnails_);
    thumbnails_ = nullptr;
  }
  // The owner is told last, once nothing of the run remains.
  if (on_closed_) on_closed_();
}

}  // namespace quorlin
