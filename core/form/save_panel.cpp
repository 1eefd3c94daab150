#include "core/form/save_panel.h"

#include <span>

#include "core/files/write_whole_file.h"
#include "core/form/failure_text.h"

namespace quorlin {

SaveNotice SavePanel(const ByteArray& snapshot, const std::string& file_name) {
  std::string reason;
  if (snapshot.empty()) {
    reason = "画板没有可写出的内容";
  } else {
    const WriteResult result =
        WriteWholeFile(file_name, std::span<const std::uint8_t>(snapshot.data(), snapshot.size()));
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
