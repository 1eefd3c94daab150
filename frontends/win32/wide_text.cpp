/*
 * Wraps the core's conversions for the window system; text that is not valid UTF-8 becomes an
 * empty wide string.
 */
#include "frontends/win32/wide_text.h"

#include <windows.h>

#include "core/files/windows_text.h"

namespace quorlin {

std::wstring Utf8ToWide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

std::string WideToUtf8(const std::wstring& wide) { return Utf8FromWide(wide); }

}  // namespace quorlin
