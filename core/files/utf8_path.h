#pragma once

#include <filesystem>
#include <string>

namespace quorlin {

// File names travel through the command line as UTF-8 strings on Windows
// (and as the system's own bytes on Linux). std::filesystem reads and
// writes a plain std::string in the ANSI code page on Windows, which would
// turn a Chinese or accented name into question marks, so every conversion
// between a name and a path goes through these two.
std::filesystem::path PathFromUtf8(const std::string& name);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace quorlin
