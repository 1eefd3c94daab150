#include "frontends/win32/export_save_dialog.h"

#include <commdlg.h>

#include <vector>

#include <algorithm>

#include "core/files/windows_text.h"
#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

// The least size of the dialog at 96 dpi, about what Windows opens its own
// save dialog at. Wine's dialog opens far smaller, its list too short to
// see a folder's pictures; it is grown to this (and may be resized), while
// Windows' own, larger already, is left as it is.
constexpr SIZE kLeastDialogSize{760, 520};

// Set while this thread's save dialog is being opened: the hook that
// watches for it, then the dialog itself.
thread_local HHOOK grow_hook = nullptr;
thread_local HWND grown_dialog = nullptr;

// Grows the dialog over the centre of its owner (its own when it has
// none), kept on its screen. Run from a
// timer once the dialog is up: a size set while it is still being made
// would not reach the controls, which the dialog lays out on its own size
// changes only once it has finished making them.
void CALLBACK GrowDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  const HWND dialog = grown_dialog;
  grown_dialog = nullptr;
  if (dialog == nullptr || !IsWindow(dialog)) return;
  RECT place;
  GetWindowRect(dialog, &place);
  const DpiScale scale = DpiScale::Of(dialog);
  const LONG width = std::max<LONG>(place.right - place.left, scale.Scale(kLeastDialogSize.cx));
  const LONG height = std::max<LONG>(place.bottom - place.top, scale.Scale(kLeastDialogSize.cy));
  if (width == place.right - place.left && height == place.bottom - place.top) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  RECT centre = place;
  if (const HWND owner = GetWindow(dialog, GW_OWNER)) GetWindowRect(owner, &centre);
  const LONG left =
      std::clamp<LONG>((centre.left + centre.right - width) / 2, area.left, std::max(area.left, area.right - width));
  const LONG top =
      std::clamp<LONG>((centre.top + centre.bottom - height) / 2, area.top, std::max(area.top, area.bottom - height));
  SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Finds the dialog as it is first activated, and grows it once it is up.
LRESULT CALLBACK WatchForDialog(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = grow_hook;
  if (code == HCBT_ACTIVATE && grown_dialog == nullptr) {
    const auto dialog = reinterpret_cast<HWND>(wparam);
    wchar_t name[16] = {};
    GetClassNameW(dialog, name, 16);
    if (lstrcmpW(name, L"#32770") == 0) {
      grown_dialog = dialog;
      SetTimer(nullptr, 0, 0, GrowDialog);
      UnhookWindowsHookEx(grow_hook);
      grow_hook = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

// "PNG 图片\0*.png\0JPEG 图片\0*.jpg;*.jpeg\0...\0\0", as the dialog takes it.
std::wstring Filter() {
  std::wstring filter;
  for (const ExportFileType& type : kExportFileTypes) {
    std::wstring patterns;
    for (std::string_view extension : type.extensions) {
      if (extension.empty()) continue;
      if (!patterns.empty()) patterns += L';';
      patterns += L"*." + Utf8ToWide(std::string(extension));
    }
    filter += Utf8ToWide(std::string(type.description)) + L" (" + patterns + L")";
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
  }
  filter += L'\0';
  return filter;
}

}  // namespace

std::optional<std::string> AskExportFileName(HWND owner, ExportKind kind, const std::string& subject_name,
                                             std::string& last_folder) {
  const std::wstring filter = Filter();
  const std::wstring title = Utf8ToWide(std::string(ExportDialogTitle(kind)));
  // Room for a long path; the dialog says so when a name would not fit.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring proposed = Utf8ToWide(ExportDefaultFileName(kind, subject_name));
  proposed.copy(name.data(), name.size() - 1);
  // No folder known: the dialog's own choice, the user's documents.
  const std::wstring folder = Utf8ToWide(ExportStartFolder(last_folder, subject_name));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = L"png";
  // The working directory stays where it was: the "写出" buttons do not
  // depend on it, but nothing else should change behind the user's back.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                 OFN_ENABLESIZING;
  grow_hook = SetWindowsHookExW(WH_CBT, WatchForDialog, nullptr, GetCurrentThreadId());
  const BOOL chosen = GetSaveFileNameW(&dialog);
  if (grow_hook != nullptr) UnhookWindowsHookEx(grow_hook);
  grow_hook = nullptr;
  grown_dialog = nullptr;
  if (!chosen) return std::nullopt;
  if (dialog.nFileOffset > 0) last_folder = Utf8FromWide(std::wstring(name.data(), dialog.nFileOffset - 1));
  return Utf8FromWide(name.data());
}

std::optional<std::string> ConfirmExportTarget(HWND owner, const std::string& chosen) {
  const ExportTarget target = ExportTargetFor(chosen);
  if (!target.extended) return target.path;
  const std::optional<std::wstring> wide = WidePathFromUtf8(target.path);
  if (wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES &&
      MessageBoxW(owner, Utf8ToWide(ExportReplaceQuestion(target.path)).c_str(),
                  Utf8ToWide(kExportReplaceTitle).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return std::nullopt;
  return target.path;
}

void ShowExportNotice(HWND owner, const ExportNotice& notice) {
  const UINT icon = notice.icon == ExportNotice::Icon::kWarning ? MB_ICONWARNING : MB_ICONINFORMATION;
  MessageBoxW(owner, Utf8ToWide(notice.text).c_str(), Utf8ToWide(notice.title).c_str(), MB_OK | icon);
}

}  // namespace quorlin
