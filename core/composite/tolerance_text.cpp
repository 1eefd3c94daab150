#include "core/composite/tolerance_text.h"

#include <cstdint>

namespace quorlin {
namespace {

// Decodes one UTF-8 character at `at`; returns its code point and advances,
// or returns -1 and advances one byte when the bytes are not UTF-8.
long NextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  int length = 0;
  long code = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07;
  } else {
    ++at;
    return -1;
  }
  if (at + static_cast<std::size_t>(length) > text.size()) {
    ++at;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    code = (code << 6) | (next & 0x3F);
  }
  at += static_cast<std::size_t>(length);
  return code;
}

}  // namespace

std::string ToleranceTextFromUtf8(std::string_view utf8) {
  std::string gbk;
  gbk.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const long code = NextCodePoint(utf8, at);
    if (code >= 0 && code < 0x80) {
      gbk.push_back(static_cast<char>(code));
    } else if (code >= 0xFF01 && code <= 0xFF5E) {
      // Full-width forms sit 0xFEE0 above their ASCII twins; GBK keeps them
      // as A3 followed by the ASCII value plus 0x80.
      gbk.push_back(static_cast<char>(0xA3));
      gbk.push_back(static_cast<char>(code - 0xFEE0 + 0x80));
    } else if (code == 0x3000) {
      gbk.push_back(static_cast<char>(0xA1));
      gbk.push_back(static_cast<char>(0xA1));
    } else {
      gbk.push_back('?');
    }
  }
  return gbk;
}

}  // namespace quorlin
