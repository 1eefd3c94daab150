// Quorlin's start and end on Windows: OLE, the working folder, the form,
// the floating-point state, the main window, the message loop.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cfenv>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/runtime_error.h"
#include "core/files/windows_text.h"
#include "core/form/main_form.h"
#include "core/form/program_arguments.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/ole_session.h"
#include "frontends/win32/runtime_error_box.h"

namespace {

// Every relative file name (the saved panels) resolves beside the program
// file, whatever folder the program was started from.
void EnterProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return;  // no Windows path is longer
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  path.resize(slash == 2 && path[1] == L':' ? slash + 1 : slash);  // "C:\" keeps its backslash
  // On failure the folder stays the starting one; saving still works there.
  SetCurrentDirectoryW(path.c_str());
}

// A name made absolute against the folder the program was started from,
// before the program moves to its own.
std::wstring FullPath(const std::wstring& name) {
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  return full;
}

// The pictures named on the command line, which Windows keeps as UTF-16:
// each name reaches the core as UTF-8, absolute. A program without a
// console shows --help and usage errors in a box; a usage error then ends
// it with status 2.
quorlin::ProgramArguments ReadArguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(quorlin::Utf8FromWide(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  quorlin::ProgramArguments read = quorlin::ReadProgramArguments(arguments);
  if (read.action != quorlin::ProgramArguments::Action::kStart) {
    const bool help = read.action == quorlin::ProgramArguments::Action::kHelp;
    const std::string text = help ? std::string(quorlin::kProgramHelp)
                                  : read.error + "\n\n" + quorlin::kProgramUsageHint;
    const std::wstring shown = quorlin::WideFromUtf8(text).value_or(L"");
    MessageBoxW(nullptr, shown.c_str(), L"Quorlin", MB_OK | (help ? MB_ICONINFORMATION : MB_ICONWARNING));
    ExitProcess(help ? 0 : 2);
  }
  for (auto& [panel, file] : read.drops) {
    if (const std::optional<std::wstring> name = quorlin::WideFromUtf8(file)) file = quorlin::Utf8FromWide(FullPath(*name));
  }
  for (std::string& input : read.batch_inputs) {
    if (const std::optional<std::wstring> name = quorlin::WideFromUtf8(input)) input = quorlin::Utf8FromWide(FullPath(*name));
  }
  return read;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const quorlin::OleSession ole;
  const quorlin::ProgramArguments arguments = ReadArguments();
  EnterProgramFolder();

  const std::optional<quorlin::MainForm> form = quorlin::ReadMainForm();
  if (!form) quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, quorlin::kMessageFormUnreadable));

  // Rounding to nearest and every exception masked: a division by zero
  // gives an infinity, an invalid operation a not-a-number; nothing traps.
  std::fesetenv(FE_DFL_ENV);

  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  std::unique_ptr<quorlin::MainWindow> window = quorlin::MainWindow::Create(*form);
  if (window == nullptr)
    quorlin::ReportRuntimeErrorAndExit(quorlin::RuntimeError(std::nullopt, quorlin::kMessageWindowNotCreated));
  window->ShowCentred();
  // The pictures named on the command line load as drops on their slots.
  for (const auto& [panel, file] : arguments.drops) quorlin::RunHandler([&] { window->DropFiles(panel, file); });
  // --batch opens the batch window beside it with the files and folders
  // named.
  if (arguments.batch) quorlin::RunHandler([&] { window->OpenBatch(arguments.batch_inputs); });

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) window->Dispatch(message);
  window.reset();
  return static_cast<int>(message.wParam);
}
