#pragma once

#include <optional>
#include <string>

namespace quorlin {

// Conversions between the UTF-8 our sources and the core use and the UTF-16
// the Windows W functions take. Windows only.

// Gives none for bytes that are not valid UTF-8: guessing at them could
// name a different file than the one meant.
std::optional<std::wstring> WideFromUtf8(const std::string& text);

// Unpaired surrogates (possible in Windows file names) become U+FFFD.
std::string Utf8FromWide(const std::wstring& text);

// The system's description of a Windows error code, in the system's
// language, without the trailing line break; the number when the system has
// no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace quorlin
