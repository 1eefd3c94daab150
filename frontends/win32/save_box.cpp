#include "frontends/win32/save_box.h"

#include <windows.h>

#include "frontends/win32/wide_text.h"

namespace quorlin {

void ShowSaveNotice(const SaveNotice& notice) {
  const UINT icon = notice.icon == SaveNotice::Icon::kWarning ? MB_ICONWARNING : 0;
  // The box has no owner: when it closes, the main window is still
  // disabled, so the system activates none of ours. The window that was
  // active gets the activation back, as it would after an owned box.
  const HWND active = GetActiveWindow();
  MessageBoxW(nullptr, Utf8ToWide(notice.text).c_str(), Utf8ToWide(notice.title).c_str(),
              MB_OK | MB_TASKMODAL | icon);
  if (active != nullptr && IsWindow(active)) SetForegroundWindow(active);
}

}  // namespace quorlin
