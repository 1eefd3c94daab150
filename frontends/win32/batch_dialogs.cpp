/*
 * Wraps the two native dialogs the batch window uses. AskWithAnswers looks up TaskDialogIndirect
 * at run time and, when it is found, asks with two buttons of its own. When the function is
 * missing or the call fails, it falls back to a warning message box whose text maps yes and no to
 * the two answers. ChooseWithDialog drives the shell's file open dialog through COM, in multi-file
 * or folder mode, and returns each chosen item's file-system path in UTF-8. Both convert their
 * UTF-8 texts to wide strings before passing them to the system.
 */
#include "frontends/win32/batch_dialogs.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "core/batch/batch_window_texts.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

// The string_view is copied into a std::string before conversion, since Utf8ToWide takes a whole
// string.
std::wstring Wide(std::string_view text) { return Utf8ToWide(std::string(text)); }

}  // namespace

int AskWithAnswers(HWND owner, const std::string& text, std::string_view first, std::string_view second,
                   bool cancel) {
  using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // GetModuleHandleW only finds a module that is already loaded and never loads one. Without it,
  // task_dialog stays null and the message box is used.
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  const auto task_dialog = controls == nullptr ? nullptr
                                               : reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void*>(
                                                     GetProcAddress(controls, "TaskDialogIndirect")));
  const std::wstring title = Wide(kBatchWindowTitle), question = Utf8ToWide(text);
  const std::wstring first_text = Wide(first), second_text = Wide(second);
  // The strings in buttons and config point into the wide strings above, which live until the
  // function returns.
  if (task_dialog != nullptr) {
    // The first answer is IDOK, which Enter gives wherever the focus is;
    // the second has an id of its own, apart from the IDCANCEL that a
    // cancelled dialog returns.
    constexpr int kFirst = IDOK, kSecond = 102;
    const TASKDIALOG_BUTTON buttons[] = {{kFirst, first_text.c_str()}, {kSecond, second_text.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Esc and the close box end the dialog only when cancel is offered, and the Cancel button is
    // added only then too.
    config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | (cancel ? TDF_ALLOW_DIALOG_CANCELLATION : 0);
    config.dwCommonButtons = cancel ? TDCBF_CANCEL_BUTTON : 0;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = question.c_str();
    // Only the two custom buttons are counted here; Cancel comes from dwCommonButtons.
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kFirst;
    int chosen = 0;
    // Any other id, such as IDCANCEL, maps to 0. If the call fails, control falls through to the
    // message box.
    if (SUCCEEDED(task_dialog(&config, &chosen, nullptr, nullptr)))
      return chosen == kFirst ? 1 : chosen == kSecond ? 2 : 0;
  }
  // The box's own buttons say 是 and 否; the question says which is which.
  const std::wstring boxed = question + L"\n\n" + Wide("是：") + first_text + L"    " + Wide("否：") + second_text;
  const int answer =
      MessageBoxW(owner, boxed.c_str(), title.c_str(), (cancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONWARNING);
  // IDYES gives 1, IDNO gives 2, and IDCANCEL or a failed box gives 0.
  return answer == IDYES ? 1 : answer == IDNO ? 2 : 0;
}

std::vector<std::string> ChooseWithDialog(HWND owner, bool folder) {
  std::vector<std::string> chosen;
  IFileOpenDialog* raw = nullptr;
  // If the dialog can't be created, for example on a thread without COM, the result is empty, the
  // same as a cancel.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw))))
    return chosen;
  // From here the ComPtr holds the dialog for the rest of the function.
  const ComPtr<IFileOpenDialog> dialog = ComPtr<IFileOpenDialog>::Adopt(raw);
  FILEOPENDIALOGOPTIONS options = 0;
  // The current options are read first, so the flags below add to the defaults instead of
  // replacing them.
  dialog->GetOptions(&options);
  const std::wstring title = Wide(folder ? kBatchFolderTitle : kBatchAddTitle);
  dialog->SetTitle(title.c_str());
  if (folder) {
    // FOS_FORCEFILESYSTEM keeps the choice to file-system items, so SIGDN_FILESYSPATH can give a
    // path later.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  } else {
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
    const std::wstring name = Wide(kBatchPictureFilter);
    const COMDLG_FILTERSPEC filter[] = {{name.c_str(), L"*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.ico;*.cur;*.pcx"}};
    // One filter entry, whose name is the core's text and whose pattern lists the picture
    // extensions.
    dialog->SetFileTypes(1, filter);
  }
  // Show fails when the user cancels, which returns the empty list.
  if (FAILED(dialog->Show(owner))) return chosen;
  IShellItemArray* items_raw = nullptr;
  if (FAILED(dialog->GetResults(&items_raw))) return chosen;
  const ComPtr<IShellItemArray> items = ComPtr<IShellItemArray>::Adopt(items_raw);
  DWORD count = 0;
  // If GetCount fails, count stays 0 and nothing is returned.
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item_raw = nullptr;
    if (FAILED(items->GetItemAt(i, &item_raw))) continue;
    const ComPtr<IShellItem> item = ComPtr<IShellItem>::Adopt(item_raw);
    PWSTR path = nullptr;
    // Items without a file-system path are skipped. CoTaskMemFree runs either way and does nothing
    // for a null path.
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen.push_back(WideToUtf8(path));
    CoTaskMemFree(path);
  }
  return chosen;
}

}  // namespace quorlin
