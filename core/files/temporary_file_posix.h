#pragma once

#include <string>

namespace quorlin::files_internal {

// The file a save writes before it takes the target's name.
//
// Where the file system allows it, it has no name at all while it is being
// written (O_TMPFILE): a run that is killed meanwhile, even by SIGKILL or a
// power cut, leaves nothing behind, as the kernel frees a nameless file with
// its last descriptor. It gets a hidden name in the target's folder only
// once it is complete, just before it is renamed over the target.
//
// Where the file system refuses nameless files, it has a hidden name from
// the start (".NAME.XXXXXX" beside the target, easy to recognise), and
// SIGINT or SIGTERM removes it before the program ends, so an interrupted
// batch leaves no such file either; only SIGKILL or a power cut can.
class TemporaryFile {
 public:
  enum class Kind { kNamelessWherePossible, kNamed };

  // A new empty file in `folder` for the target `name`; fd() is negative
  // and errno says why when it cannot be made.
  TemporaryFile(const std::string& folder, const std::string& name, Kind kind = Kind::kNamelessWherePossible);
  // Removes the file when it was not renamed.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  bool nameless() const { return nameless_; }
  // Whether it has a name in the folder (from the start, or given).
  bool named() const { return !hidden_path_.empty(); }

  // Gives the complete, closed-or-open file the target's name, replacing
  // what was there; false with errno when it cannot.
  bool RenameTo(const std::string& path);

 private:
  bool GiveHiddenName();

  std::string folder_;
  std::string name_;
  std::string hidden_path_;  // empty while nameless
  int fd_ = -1;
  bool nameless_ = false;
  bool renamed_ = false;
  int slot_ = -1;  // where SIGINT and SIGTERM find the hidden name
};

}  // namespace quorlin::files_internal
