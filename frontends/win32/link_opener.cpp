#include "frontends/win32/link_opener.h"

#include <windows.h>

#include <shellapi.h>

#include "frontends/win32/wide_text.h"

namespace quorlin {

void OpenLink(const std::string& link) {
  // An open browser window of this title, when there is one, is the parent
  // of anything the shell shows during the call; the tool's own window
  // never is.
  const HWND parent = FindWindowExW(nullptr, nullptr, nullptr, L"Microsoft Internet Explorer");
  ShellExecuteW(parent, L"open", Utf8ToWide(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace quorlin
