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

  // One character at a time, a surrogate pair as one, so that a character
  // GBK lacks becomes one '?' as glibc's iconv makes it, not one for each
  // half of its pair.
  std::string out;
  for (std::size_t at = 0; at < wide.size();) {
    const bool pair = at + 1 < wide.size() && IS_HIGH_SURROGATE(wide[at]) && IS_LOW_SURROGATE(wide[at + 1]);
    const int units = pair ? 2 : 1;
    char bytes[8];
    BOOL guessed = FALSE;
    const int written = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data() + at, units, bytes,
                                            sizeof bytes, nullptr, &guessed);
    if (written <= 0 || guessed) {
      out.push_back('?');
    } else {
      out.append(bytes, static_cast<std::size_t>(written));
    }
    at += static_cast<std::size_t>(units);
  }
  return out;
}

}  // namespace quorlin
