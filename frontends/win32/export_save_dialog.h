#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/form/full_size_export.h"

namespace quorlin {

// The system's save dialog for a full-size export: the core's title, the
// name it proposes and its file types, PNG first and the default; a bare
// name gets ".png" and an existing file is confirmed by the dialog. The
// chosen name as UTF-8, or none when the user cancels.
std::optional<std::string> AskExportFileName(HWND owner, ExportKind kind);

}  // namespace quorlin
