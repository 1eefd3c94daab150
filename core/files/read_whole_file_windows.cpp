#include "core/files/read_whole_file.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

#include "core/files/system_failure.h"
#include "core/files/windows_text.h"

namespace quorlin {

namespace {

using files_internal::SystemFailure;

// Closes the handle on every way out of ReadWholeFile.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Control characters are never part of a Windows file name; a text that
// holds them (several dropped names joined by line breaks) names no file.
bool HasControlCharacter(const std::string& path) {
  return std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

Outcome<ByteArray> ReadWholeFile(const std::string& path) {
  if (path.empty()) return FailureKind::kEmptyName;
  if (HasControlCharacter(path)) return Failure{FailureKind::kBadName, path};
  // The name arrives as UTF-8 and is opened through the W function, so any
  // name the file system can hold loads, whatever the system's code page.
  const std::optional<std::wstring> wide = WidePathFromUtf8(path);
  if (!wide) return Failure{FailureKind::kBadName, path};

  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all. Others
  // may read the file meanwhile but not write it: a file that is held open
  // for writing elsewhere (a photo still being copied in) does not open, so
  // half a picture never loads, and none can be written while it is read.
  FileHandle file(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return SystemFailure(::GetLastError(), path);

  // Only files on a disk have a length worth trusting: a console, a serial
  // port, NUL or a pipe could feed us forever or keep us waiting.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return Failure{FailureKind::kNotRegularFile, path};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return SystemFailure(::GetLastError(), path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failure{FailureKind::kIsFolder, path};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return SystemFailure(::GetLastError(), path);
  if (size.QuadPart <= 0) return Failure{FailureKind::kEmpty, path};
  if (size.QuadPart > kMaxReadFileSize) return Failure{FailureKind::kTooLarge, path};

  // A file within the limit can still be more than the memory left; then
  // there are no bytes to hand on, as with any file that cannot be read.
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::kOutOfMemory, path};
  }
  std::size_t arrived = 0;
  while (arrived < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - arrived, 1u << 24));
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + arrived, want, &got, nullptr))
      return SystemFailure(::GetLastError(), path);
    if (got == 0) break;  // The file shrank since its size was read: keep what arrived.
    arrived += got;
  }
  if (arrived == 0) return Failure{FailureKind::kEmpty, path};
  bytes.resize(arrived);
  return ByteArray(std::move(bytes));
}

}  // namespace quorlin
