#include "frontends/win32/runtime_error_box.h"

#include <windows.h>

#include <cstdio>

#include "frontends/win32/wide_text.h"

namespace quorlin {

void ReportRuntimeErrorAndExit(const RuntimeError& error) {
  // Task modal: the main window takes no clicks while the box is open, so
  // no handler starts on the way out.
  MessageBoxW(nullptr, Utf8ToWide(FormatRuntimeErrorReport(error)).c_str(), Utf8ToWide(kRuntimeErrorTitle).c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
  // The program ends here, possibly deep inside a nested dispatch: its
  // windows, drop registrations and OLE go with the process, and no frame
  // below is unwound.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(-1));
}

}  // namespace quorlin
