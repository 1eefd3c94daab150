#pragma once

#include <string>
#include <string_view>

namespace quorlin {

// The engine reads the tolerance as the window's edit box holds it, in GBK,
// folding full-width digits, signs and letters to ASCII. A command line or
// a file hands over UTF-8, so this turns UTF-8 into the GBK bytes that
// matter to that reading: ASCII stays, the full-width forms U+FF01..U+FF5E
// become their GBK pairs A3 A1..A3 FE and the ideographic space U+3000
// becomes A1 A1. Any other character (and any byte that is not UTF-8)
// becomes '?', which, like every other GBK character, ends a number.
std::string ToleranceTextFromUtf8(std::string_view utf8);

}  // namespace quorlin
