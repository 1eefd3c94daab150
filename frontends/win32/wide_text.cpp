#include "frontends/win32/wide_text.h"

#include <windows.h>

#include <climits>

#include "core/files/windows_text.h"

namespace quorlin {

std::wstring Utf8ToWide(const std::string& utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

std::string WideToUtf8(const std::wstring& wide) { return Utf8FromWide(wide); }

std::string WideToGbk(const std::wstring& wide) {
  constexpr UINT kGbkCodePage = 936;
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int count = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(kGbkCodePage, 0, wide.data(), count, nullptr, 0, "?", nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(kGbkCodePage, 0, wide.data(), count, out.data(), needed, "?", nullptr);
  return out;
}

}  // namespace quorlin
