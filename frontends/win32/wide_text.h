#pragma once

#include <string>

namespace quorlin {

// The core keeps its texts in UTF-8 and the window system takes UTF-16;
// the conversions are the core's (core/files/windows_text.h). A text that
// is not valid UTF-8 shows as empty rather than as a guess.
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);

}  // namespace quorlin
