#pragma once

#include <optional>
#include <string>

namespace quorlin {

// Conversions between the UTF-8 our sources and the core use and the UTF-16
// the Windows W functions take. Windows only.

// Gives none for bytes that are not valid UTF-8: guessing at them could
// name a different file than the one meant.
std::optional<std::wstring> WideFromUtf8(const std::string& text);

// A UTF-8 file name as the W file functions take it. A name too long for
// the old MAX_PATH limit is made absolute and given the \\?\ prefix, which
// lifts the limit, so that a file deep in a folder tree still opens. None
// for bytes that are no UTF-8.
std::optional<std::wstring> WidePathFromUtf8(const std::string& path);

// Unpaired surrogates (possible in Windows file names) become U+FFFD.
std::string Utf8FromWide(const std::wstring& text);

// The system's description of a Windows error code, in the system's
// language, without the trailing line break; the number when the system has
// no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace quorlin
