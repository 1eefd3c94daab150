/*
 * Converts UTF-8 to GBK with iconv through a 256-byte buffer, appending each filled chunk. Each
 * character iconv rejects becomes one '?'. If no converter opens, the input is returned unchanged.
 */
#include "core/text/gbk_text.h"

#include <iconv.h>

#include <cerrno>

namespace quorlin {

std::string GbkFromUtf8(std::string_view utf8) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);

  std::string out;
  char buffer[256];
  std::string input(utf8);
  // iconv advances a non-const char pointer, so the input is first copied into a writable string.
  char* in = input.data();
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* next = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &next, &out_left);
    out.append(buffer, next);
    // E2BIG only means the buffer filled up; it has been flushed, so conversion resumes.
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one whole UTF-8 character and mark it.
    out.push_back('?');
    // The skip covers the lead byte and any continuation bytes (10xxxxxx) after it, bounded by
    // in_left. A truncated sequence at the end is therefore consumed whole.
    std::size_t skip = 1;
    while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    in += skip;
    in_left -= skip;
  }
  iconv_close(converter);
  return out;
}

}  // namespace quorlin
