/*
 * Expands a list of dropped paths into the files a batch works on. A folder is replaced by the
 * regular files directly inside it whose extension HasPictureExtension accepts, sorted by name.
 * Any other path passes through unchanged. Failing to read a folder or one of its entries only
 * yields fewer files, never an error.
 */
#include "core/batch/batch_inputs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/files/utf8_path.h"

namespace quorlin {

namespace fs = std::filesystem;

bool HasPictureExtension(const std::string& path) {
  static constexpr std::array<std::string_view, 8> kExtensions = {".bmp", ".jpg", ".jpeg", ".png",
                                                                   ".ico", ".cur", ".gif",  ".pcx"};
  // Only the tail from the last dot is compared, lowercased, so "Cup.JPG" matches ".jpg" while
  // "archive.jpg.txt" does not.
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

namespace {

// The picture files directly inside `folder`, in name order; none when it
// cannot be read.
std::vector<std::string> FolderPictures(const fs::path& folder) {
  std::vector<std::string> pictures;
  // The error_code overloads keep an unreadable folder from throwing: the loop ends at the first
  // error and returns what it had gathered.
  std::error_code error;
  fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code type_error;
    // type_error is not looked at: an entry whose type cannot be read counts as not regular and is
    // skipped.
    if (!entries->is_regular_file(type_error)) continue;
    const std::string path = Utf8FromPath(entries->path());
    if (HasPictureExtension(path)) pictures.push_back(path);
  }
  // A byte-wise sort of the UTF-8 strings, so upper-case ASCII names come before lower-case ones.
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

}  // namespace

std::vector<std::string> BatchInputs(const std::vector<std::string>& dropped) {
  std::vector<std::string> inputs;
  for (const std::string& path : dropped) {
    std::error_code error;
    // A path whose check fails, missing or unreadable, is not taken as a folder and stays in the
    // list as a file.
    if (fs::is_directory(PathFromUtf8(path), error)) {
      const std::vector<std::string> pictures = FolderPictures(PathFromUtf8(path));
      // Nothing removes duplicates here: a file dropped both alone and inside its folder appears
      // twice.
      inputs.insert(inputs.end(), pictures.begin(), pictures.end());
    } else {
      inputs.push_back(path);
    }
  }
  return inputs;
}

}  // namespace quorlin
