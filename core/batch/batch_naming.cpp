/*
 * Builds the names of a batch's result files from subject paths. SubjectName strips the folder and
 * the extension. ResultFileName and BatchResultPaths add a hyphen, what the result is, and an
 * extension, and JoinPath places the name in the output folder. BatchResultPaths numbers repeated
 * names so that names within one run stay distinct even when compared without case.
 */
#include "core/batch/batch_naming.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quorlin {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
#endif

// Names are compared as the file system of a Windows machine or a desktop
// Linux user meets them: letters of ASCII alike in either case, so that
// "Cup.jpg" and "cup.JPG" from two folders do not land on one file.
std::string FoldedCase(std::string_view name) {
  // In the default C locale, std::tolower changes only ASCII letters, so the bytes of multibyte
  // UTF-8 characters pass through untouched.
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

}  // namespace

std::string SubjectName(std::string_view path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // dot > 0 keeps a name that starts with its only dot whole, so ".jpg" stays ".jpg"; "a.tar.gz"
  // becomes "a.tar".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

std::string ResultFileName(std::string_view subject, std::string_view what, std::string_view extension) {
  std::string name = SubjectName(subject);
  name += '-';
  name += what;
  name += '.';
  name += extension;
  return name;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // A separator is added only when the folder does not already end in one, so "out" and "out/"
  // both give "out/x.jpg".
  if (kSeparators.find(path.back()) == std::string_view::npos) path += kSeparator;
  path += name;
  return path;
}

std::vector<std::string> BatchResultPaths(const std::vector<std::string>& subjects, std::string_view folder,
                                          std::string_view what, std::string_view extension) {
  std::vector<std::string> paths;
  paths.reserve(subjects.size());
  std::set<std::string> taken;
  for (const std::string& subject : subjects) {
    const std::string base = SubjectName(subject) + "-" + std::string(what);
    std::string name = base + "." + std::string(extension);
    // Example: subjects "a/Cup.jpg", "b/cup.JPG" and "c/CUP.png", with what "主图" and extension
    // "jpg", give "Cup-主图.jpg", "cup-主图 (2).jpg" and "CUP-主图 (3).jpg". Only names from this run
    // are checked, not files already in the folder.
    for (int n = 2; taken.count(FoldedCase(name)) != 0; ++n)
      name = base + " (" + std::to_string(n) + ")." + std::string(extension);
    taken.insert(FoldedCase(name));
    paths.push_back(JoinPath(folder, name));
  }
  return paths;
}

}  // namespace quorlin
