#pragma once

#include <string>

namespace quorlin {

// The interface shows UTF-8; the engine reads texts in GBK, the code page the
// tool's texts were always read in. A character GBK cannot hold becomes '?',
// which no number contains, so it ends a number there as any other
// non-numeric character would.
std::string Utf8ToGbk(const std::string& utf8);

}  // namespace quorlin
