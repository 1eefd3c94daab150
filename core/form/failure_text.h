#pragma once

#include <string>

#include "core/failure/failure.h"

namespace quorlin {

// A failure as the window's boxes word it, in Chinese. On Windows, where a
// system call failed, the system's own words are shown as they are, in the
// system's language, as Windows programs do. Anything else has a text of
// ours; on Linux a failure only the system can name reads "系统错误：" and
// the C library's words.
std::string FailureText(const Failure& failure);

// Why a picture file given to a panel cannot be decoded whole, for the
// full-size export's box.
std::string UndecodableText(FailureKind kind);

}  // namespace quorlin
