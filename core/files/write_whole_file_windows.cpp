#include "core/files/write_whole_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/files/system_failure.h"
#include "core/files/windows_text.h"

namespace quorlin {

namespace {

WriteResult Failed(FailureKind kind, const std::string& path) { return {false, {kind, path, {}}}; }

// A failed system call as the writer's failure, with the system's own
// words: the only thing a new file can find missing is its folder.
WriteResult SystemFailure(DWORD error, const std::string& path) {
  Failure failure = files_internal::SystemFailure(error, path);
  if (failure.kind == FailureKind::kNotFound) failure.kind = FailureKind::kFolderMissing;
  return {false, failure};
}

// Closes the handle on every way out; Close() reports whether the last
// buffered data made it, which matters for the file being written.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool HasControlCharacter(const std::string& path) {
  return std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a path including its last separator ("" for a bare
// name, "C:" for a name relative to a drive's working folder), and the name.
void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  if (cut == 0 && path.size() >= 2 && path[1] == L':') cut = 2;
  *folder = path.substr(0, cut);
  *name = path.substr(cut);
}

// The path a symbolic link or junction finally names, or none when the
// handle's path cannot be told.
std::optional<std::wstring> FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return std::nullopt;
}

// Writes everything; WriteFile takes at most 4 GiB minus one per call.
bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) return false;
    if (wrote == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += wrote;
  }
  return true;
}

// Creates the temporary file beside the target; it is named after the
// target, so a leftover after a power cut is easy to recognise. CREATE_NEW
// never opens a file someone else made.
HANDLE CreateTemporaryFile(const std::wstring& folder, const std::wstring& name, std::wstring* temp) {
  const unsigned long long seed = ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[24];
    std::swprintf(suffix, 24, L".%06llx", (seed + attempt * 7919ull) & 0xFFFFFFull);
    *temp = folder + L"." + name + suffix;
    const HANDLE file =
        ::CreateFileW(temp->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Marks the open file to be deleted when its last handle closes, or takes
// the mark back. While the temporary file is written it carries the mark,
// so a program that is ended meanwhile (even by TerminateProcess) leaves no
// file behind; the mark goes just before the file is closed and renamed.
bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Attributes that say how the file is shown and indexed; the new file keeps
// those of the file it replaces, as it keeps the mode on Linux.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

WriteResult CheckFolderWritable(const std::string& folder_in) {
  if (folder_in.find('\0') != std::string::npos || HasControlCharacter(folder_in)) return Failed(FailureKind::kBadName, folder_in);
  const std::optional<std::wstring> wide = WidePathFromUtf8(folder_in.empty() ? "." : folder_in);
  if (!wide) return Failed(FailureKind::kBadName, folder_in);
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Failed(FailureKind::kFolderMissing, folder_in);
    return SystemFailure(error, folder_in);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Failed(FailureKind::kFolderMissing, folder_in);
  // Access control lists decide, and only the system can read them: a
  // temporary file tells, marked for deletion as soon as it exists.
  std::wstring folder = *wide;
  if (!IsSeparator(folder.back())) folder += L'\\';
  std::wstring temp;
  FileHandle file(CreateTemporaryFile(folder, L"quorlin-check", &temp));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) return Failed(FailureKind::kFolderNotWritable, folder_in);
    return SystemFailure(error, folder_in);
  }
  if (!SetDeletePending(file.get(), true)) {
    file.Close();
    ::DeleteFileW(temp.c_str());
  }
  return {true, {}};
}

namespace {

// What the name stands for now: nothing yet, or a file that may be
// replaced (its attributes, and the path of its target when the name is a
// link), or the reason it may not.
struct Target {
  std::optional<WriteResult> refused;
  bool exists = false;
  DWORD attributes = 0;
};

// The probe follows links, so a link's target is judged, and replaced, and
// the link stays: `path` becomes the target's.
Target ProbeTarget(std::wstring& path, const std::string& path_in) {
  FileHandle probe(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!probe.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return {Failed(FailureKind::kFolderMissing, path_in)};
    // A dangling link: the file it names does not exist yet, so the link
    // itself gets replaced by the new file.
    if (error != ERROR_FILE_NOT_FOUND) return {SystemFailure(error, path_in)};
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(probe.get()) != FILE_TYPE_DISK) return {Failed(FailureKind::kNotRegularFile, path_in)};
  if (!::GetFileInformationByHandle(probe.get(), &info)) return {SystemFailure(::GetLastError(), path_in)};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {Failed(FailureKind::kIsFolder, path_in)};
  // Replacing a file needs only the folder's permission, so the mark is
  // checked here; the user set it to keep the file as it is.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return {Failed(FailureKind::kReadOnly, path_in)};
  const DWORD own = ::GetFileAttributesW(path.c_str());
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::optional<std::wstring> target = FinalPath(probe.get());
    if (!target) return {SystemFailure(::GetLastError(), path_in)};
    path = *target;
  }
  return {std::nullopt, true, info.dwFileAttributes};
}

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`; the temporary file goes again on any failure.
WriteResult WriteAndRename(const std::wstring& folder, const std::wstring& name, const std::wstring& path,
                           const Target& target, std::span<const std::uint8_t> bytes, const std::string& path_in) {
  std::wstring temp;
  FileHandle file(CreateTemporaryFile(folder, name, &temp));
  if (!file.valid()) return SystemFailure(::GetLastError(), path_in);

  // A file system without the mark keeps the file until the end of this
  // call, as before.
  const bool delete_pending = SetDeletePending(file.get(), true);
  // The bytes reach the disk before the rename, so after a crash the name
  // holds either the old file or the whole new one.
  bool written = WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get()) &&
                 (!delete_pending || SetDeletePending(file.get(), false));
  DWORD error = written ? ERROR_SUCCESS : ::GetLastError();
  if (!file.Close() && written) {
    error = ::GetLastError();
    written = false;
  }
  if (written && target.exists && (target.attributes & kKeptAttributes) != 0) {
    ::SetFileAttributesW(temp.c_str(), target.attributes & kKeptAttributes);
  }
  if (written && !::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
    written = false;
  }
  if (!written) {
    ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temp.c_str());
    return SystemFailure(error, path_in);
  }
  return {true, {}};
}

}  // namespace

WriteResult WriteWholeFile(const std::string& path_in, std::span<const std::uint8_t> bytes) {
  if (path_in.empty()) return Failed(FailureKind::kEmptyName, path_in);
  if (path_in.find('\0') != std::string::npos || HasControlCharacter(path_in)) return Failed(FailureKind::kBadName, path_in);
  // UTF-8 in, UTF-16 to the W functions: any name the file system can hold.
  const std::optional<std::wstring> wide = WidePathFromUtf8(path_in);
  if (!wide) return Failed(FailureKind::kBadName, path_in);
  std::wstring path = *wide;
  const Target target = ProbeTarget(path, path_in);
  if (target.refused) return *target.refused;

  std::wstring folder;
  std::wstring name;
  SplitPath(path, &folder, &name);
  if (name.empty()) return Failed(FailureKind::kBadName, path_in);
  const DWORD folder_attributes = ::GetFileAttributesW(folder.empty() ? L"." : folder.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES || (folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failed(FailureKind::kFolderMissing, path_in);
  }
  return WriteAndRename(folder, name, path, target, bytes, path_in);
}

}  // namespace quorlin
