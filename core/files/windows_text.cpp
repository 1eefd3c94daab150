/*
 * Converts text between UTF-8 and the UTF-16 that the Windows W functions take, and turns a
 * Windows error code into UTF-8 message text. Both conversions first ask the system how long the
 * result will be, then convert into a buffer of exactly that size. SystemErrorText hands the
 * system's wide text to Utf8FromWide.
 */
#include "core/files/windows_text.h"

#include <windows.h>

#include <climits>

namespace quorlin {

std::optional<std::wstring> WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The conversion call takes an int count, so longer text gives none rather than being cut short.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // With no buffer and size 0 the call only reports the UTF-16 units needed; because of
  // MB_ERR_INVALID_CHARS, invalid bytes make it return 0.
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed) != needed) {
    return std::nullopt;
  }
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  // Empty input and input too long for an int count both give an empty string.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
  const int length = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  // Language 0 lets the system pick: the thread's, then the user's, then the
  // system's language, as the user would see it anywhere else.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  // The length counts wide characters, without a terminator.
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // No system text, or only whitespace: the number itself is put into the message.
  if (text.empty()) return "系统错误 " + std::to_string(error);
  return Utf8FromWide(text);
}

}  // namespace quorlin
