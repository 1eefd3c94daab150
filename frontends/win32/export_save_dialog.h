#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/form/full_size_export.h"

namespace quorlin {

// The system's save dialog for a full-size export: the core's title, the
// name it proposes for the subject `subject_name` (UTF-8, empty for the
// start picture) and its file types, PNG first and the default, opened in
// the core's start folder for `last_folder`, which then keeps the folder
// of the chosen file; a bare name gets ".png" and an existing file is
// confirmed by the dialog. The chosen name as UTF-8, or none when the user
// cancels.
std::optional<std::string> AskExportFileName(HWND owner, ExportKind kind, const std::string& subject_name,
                                             std::string& last_folder);

// The file an export of the chosen name writes (ExportTargetFor), or none
// when the name had to be given its ".png", a file of that longer name
// exists and the user would not replace it: the dialog only confirmed the
// shorter one.
std::optional<std::string> ConfirmExportTarget(HWND owner, const std::string& chosen);

// The box after an export: the core's text and title, an information or a
// warning icon.
void ShowExportNotice(HWND owner, const ExportNotice& notice);

}  // namespace quorlin
