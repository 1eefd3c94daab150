#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// A file's name without its folder and without its extension: "杯子" for
// "D:\图片\杯子.JPG" or "/home/a/杯子.jpg". Both separators count on
// Windows, only "/" elsewhere. A name that is all extension (".jpg") keeps
// it.
std::string SubjectName(std::string_view path);

// The name a result of `subject` is saved under: the subject's name, a
// hyphen, what the result is, and the extension ("杯子-主图.jpg",
// "杯子-抠像.png"). `extension` is given without its dot.
std::string ResultFileName(std::string_view subject, std::string_view what, std::string_view extension);

// `folder` and `name` joined with the system's separator; `name` alone for
// an empty folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// What to do with a result whose file exists already.
enum class ExistingFiles {
  kAsk,      // the window asks once, before the run, for every such file
  kSkip,     // keep the file; the picture counts as skipped
  kReplace,  // write over it (whole or not at all)
};

// The result files of a batch in `folder`, one for each subject in order:
// ResultFileName's, and where two subjects share a name (the same file
// name from two folders), the later ones get " (2)", " (3)" and so on, so
// no result replaces another of the same run.
std::vector<std::string> BatchResultPaths(const std::vector<std::string>& subjects, std::string_view folder,
                                          std::string_view what, std::string_view extension);

}  // namespace quorlin
