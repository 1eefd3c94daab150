#include "frontends/win32/export_save_dialog.h"

#include <commdlg.h>

#include <vector>

#include "core/files/windows_text.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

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

std::optional<std::string> AskExportFileName(HWND owner, ExportKind kind) {
  const std::wstring filter = Filter();
  const std::wstring title = Utf8ToWide(std::string(ExportDialogTitle(kind)));
  // Room for a long path; the dialog says so when a name would not fit.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring proposed = Utf8ToWide(std::string(ExportDefaultFileName(kind)));
  proposed.copy(name.data(), name.size() - 1);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = L"png";
  // The working directory stays where it was: the "写出" buttons do not
  // depend on it, but nothing else should change behind the user's back.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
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
