// Quorlin's start and end on Windows: OLE, the working folder, the form,
// the floating-point state, the main window, the message loop.
#include <windows.h>

#include <commctrl.h>

#include <cfenv>
#include <memory>
#include <string>

#include "core/engine/runtime_error.h"
#include "core/form/main_form.h"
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const quorlin::OleSession ole;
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

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) window->Dispatch(message);
  window.reset();
  return static_cast<int>(message.wParam);
}
