#include "frontends/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace quorlin {
namespace {

constexpr UINT kGbkCodePage = 936;

// Both directions size the output with a first call and fill it with a
// second; texts longer than an int can count are cut, which no control
// text comes near.
int CountOf(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

std::string WideToCodePage(std::wstring_view wide, UINT code_page, const char* default_char) {
  if (wide.empty()) return {};
  const int count = CountOf(wide.size());
  const int needed = WideCharToMultiByte(code_page, 0, wide.data(), count, nullptr, 0, default_char, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), count, out.data(), needed, default_char, nullptr);
  return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int count = CountOf(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, out.data(), needed);
  return out;
}

std::string WideToUtf8(std::wstring_view wide) { return WideToCodePage(wide, CP_UTF8, nullptr); }

std::string WideToGbk(std::wstring_view wide) { return WideToCodePage(wide, kGbkCodePage, "?"); }

}  // namespace quorlin
