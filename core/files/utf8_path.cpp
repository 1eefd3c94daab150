/*
 * Converts between UTF-8 file-name strings and std::filesystem paths. On Windows the bytes pass
 * through char8_t so that they are read as UTF-8; elsewhere they are passed byte for byte.
 */
#include "core/files/utf8_path.h"

namespace quorlin {

std::filesystem::path PathFromUtf8(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return std::filesystem::path(name);
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
#else
  return path.string();
#endif
}

}  // namespace quorlin
