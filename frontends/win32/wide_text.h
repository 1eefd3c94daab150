#pragma once

#include <string>
#include <string_view>

namespace quorlin {

// The core keeps its texts in UTF-8 and the window system takes UTF-16.
// Bytes that are not valid UTF-8 become U+FFFD, and unpaired surrogates
// the same the other way, so a conversion never fails outright.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The tolerance as the engine reads it: GBK (code page 936), whatever the
// system's own code page. Characters that GBK cannot spell become '?'.
std::string WideToGbk(std::wstring_view wide);

}  // namespace quorlin
