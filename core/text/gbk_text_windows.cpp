#include "core/text/gbk_text.h"

#include <windows.h>

#include <climits>

namespace quorlin {

std::string GbkFromUtf8(std::string_view utf8) {
  constexpr UINT kGbkCodePage = 936;
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  // Bytes that are no UTF-8 become U+FFFD here, which GBK lacks: '?'.
  const int utf8_count = static_cast<int>(utf8.size());
  const int wide_count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8_count, nullptr, 0);
  if (wide_count <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8_count, wide.data(), wide_count);

  const int needed =
      WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_count, nullptr, 0, "?", nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_count, out.data(), needed, "?", nullptr);
  return out;
}

}  // namespace quorlin
