#pragma once

#include <string>
#include <string_view>

namespace quorlin {

// The engine reads the tolerance text in GBK, the code page the tool's texts
// were always read in; the interfaces hold UTF-8 (Qt, the command line) or
// UTF-16 (Windows, turned into UTF-8 first). A character GBK cannot hold
// becomes '?', which no number contains, so it ends a number there as any
// other non-numeric character would; so does each byte that is not UTF-8.
//
// Never a "best fit": Windows' own conversion would turn some characters
// GBK lacks into look-alikes (a superscript two into the digit 2), which
// would change the number read. Linux converts with glibc's iconv, Windows
// with WideCharToMultiByte(936) told not to guess; both give the same bytes
// for every character that matters to a number.
std::string GbkFromUtf8(std::string_view utf8);

}  // namespace quorlin
