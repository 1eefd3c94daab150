#include "core/form/save_panel.h"

#include <filesystem>
#include <span>
#include <string>

#include "core/files/write_whole_file.h"
#include "core/form/failure_text.h"

namespace quorlin {

namespace {

namespace fs = std::filesystem;

// std::filesystem reads a narrow string in the ANSI code page on Windows,
// so names pass as UTF-8 explicitly.
fs::path PathFromUtf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string& SaveFolder() {
  static std::string folder;
  return folder;
}

// The file's path in the save folder, for the system calls.
std::string PathInSaveFolder(const std::string& file_name) {
  const std::string& folder = SaveFolder();
  if (folder.empty()) return file_name;
  // A missing folder is made; if that fails, the write reports the folder
  // missing, which is what the box then says.
  std::error_code error;
  fs::create_directories(PathFromUtf8(folder), error);
  return folder + "/" + file_name;
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::string ChooseSaveFolder(const std::string& program_folder, const std::string& pictures_folder) {
  if (program_folder.empty() || pictures_folder.empty()) return {};
  const fs::path program = PathFromUtf8(program_folder).lexically_normal();
  const fs::path bin = program.filename().empty() ? program.parent_path() : program;
  const bool installed = bin.filename() == "bin" && IsFolder(bin.parent_path() / "share" / "doc" / "quorlin");
  if (!installed) return {};
  std::string folder = pictures_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/Quorlin";
}

void SetSaveFolder(std::string folder) { SaveFolder() = std::move(folder); }

SaveNotice SavePanel(const ByteArray& snapshot, const std::string& file_name) {
  std::string reason;
  if (snapshot.empty()) {
    reason = "画板没有可写出的内容";
  } else {
    const WriteResult result = WriteWholeFile(PathInSaveFolder(file_name),
                                              std::span<const std::uint8_t>(snapshot.data(), snapshot.size()));
    if (result.ok) return {kSavedText, kSaveBoxTitle, SaveNotice::Icon::kNone};
    reason = FailureText(result.failure);
  }
  return {std::string(kSaveFailedText) + "：" + file_name + "\n" + reason, kSaveBoxTitle,
          SaveNotice::Icon::kWarning};
}

SaveNotice RunSaveCommand(CompositeWindow& window, const SaveButton& save) {
  const ByteArray snapshot = window.TakeSnapshot(static_cast<PanelId>(save.panel - 1));
  return SavePanel(snapshot, std::string(save.file_name));
}

}  // namespace quorlin
