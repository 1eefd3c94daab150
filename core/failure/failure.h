#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quorlin {

// Why a file could not be read, a picture decoded or composited, or a file
// written. The core only says what went wrong; each front-end words the
// kind in its own language (the window in Chinese, quorlin-cli in English),
// so the same failure reads the same wherever it happened.
enum class FailureKind {
  kNone,               // nothing failed
  kEmptyName,          // no file name at all
  kBadName,            // a name the system cannot take (a NUL or control byte, no UTF-8 on Windows)
  kNameTooLong,
  kNotFound,           // no such file
  kFolderMissing,      // the folder a file is to be written into does not exist
  kNoPermission,       // the system refused access
  kFolderNotWritable,  // the folder a file is to be written into is not ours to write
  kIsFolder,           // a folder where a file was expected
  kNotRegularFile,     // a FIFO, device or socket
  kEmpty,              // a file of length 0
  kTooLarge,           // a file or picture beyond the limits, or a file the system would not let grow
  kUnsupported,        // not a picture format Quorlin reads
  kMalformed,          // a format Quorlin reads, but damaged
  kTruncated,          // a picture whose data ends early
  kOutOfMemory,
  kNoAutoKey,           // the subject's border is wholly transparent: no backdrop to take the key from
  kSceneNotLaidOut,     // the scene cannot be scaled to the subject's size (a side beyond kMaxScaledSide)
  kBadSubject,          // a subject whose planes disagree (rows shorter than its width, an opacity plane of another size)
  kPartOutside,         // a part asked for that is empty or not inside the picture
  kPlanMismatch,        // a key plan made for a picture of another size
  kNoSubject,           // the keyer kept nothing larger than a speck: the picture is all screen
  kOverSizeLimit,       // the file stays over its size limit even at the lowest quality allowed
  kDiskFull,
  kQuotaExceeded,
  kReadOnly,            // the target is marked read-only and was kept
  kReadOnlyFileSystem,  // the file system is mounted read-only
  kInUse,               // another program holds the file open for writing
  kDeviceError,         // the disk reported an input/output error
  kSystem,              // any other failure the system reported: see system_text
};

struct Failure {
  Failure() = default;
  Failure(FailureKind kind_in, std::string path_in = {}, std::string system_text_in = {})  // NOLINT: implicit
      : kind(kind_in), path(std::move(path_in)), system_text(std::move(system_text_in)) {}

  FailureKind kind = FailureKind::kNone;
  // The file at fault, where there is one to name.
  std::string path;
  // The system's own words for the failure, where the system gave some:
  // always for kSystem, and on Windows for every failure a system call
  // reported (the window shows those as Windows words them).
  std::string system_text;

  explicit operator bool() const { return kind != FailureKind::kNone; }
};

// A value, or the failure that kept it from being made. Reads like the
// std::optional it replaces, with failure() for the reason.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as a return value
  Outcome(Failure failure) : failure_(std::move(failure)) {}  // NOLINT
  Outcome(FailureKind kind) : failure_{kind} {}  // NOLINT

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& value() & { return value_.value(); }
  const T& value() const& { return value_.value(); }

  // What failed; kind kNone when there is a value.
  const Failure& failure() const { return failure_; }
  // Callers that need no reason take the value as an optional.
  operator std::optional<T>() && { return std::move(value_); }  // NOLINT: implicit by design
  operator std::optional<T>() const& { return value_; }         // NOLINT

  friend bool operator==(const Outcome& outcome, std::nullopt_t) { return !outcome.has_value(); }

 private:
  std::optional<T> value_;
  Failure failure_;
};

}  // namespace quorlin
