#include "frontends/win32/save_box.h"

#include <windows.h>

#include "frontends/win32/wide_text.h"

namespace quorlin {

void ShowSaveNotice(const SaveNotice& notice) {
  const UINT icon = notice.icon == SaveNotice::Icon::kWarning ? MB_ICONWARNING : 0;
  MessageBoxW(nullptr, Utf8ToWide(notice.text).c_str(), Utf8ToWide(notice.title).c_str(),
              MB_OK | MB_TASKMODAL | icon);
}

}  // namespace quorlin
