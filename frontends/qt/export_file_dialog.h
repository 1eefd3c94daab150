#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "core/form/full_size_export.h"

class QWidget;

namespace quorlin {

// The full-size export's save dialog, the same for the panels' menus and the
// preview: its title for `kind`, the name the core proposes for the subject
// `subject_name` (empty for the start picture), the file types, opened in
// the core's start folder for `last_folder` (the user's pictures folder
// when it names none, which `last_folder` then holds). The file the user
// chose, or empty when cancelled.
QString AskExportFileName(QWidget* parent, ExportKind kind, const std::string& subject_name, QString& last_folder);

// Whether the export may replace the file at `path`, asked in a box.
bool AskExportReplace(QWidget* parent, const QString& path);

// The box after an export: the core's text and title, an information or a
// warning icon.
void ShowExportNotice(const ExportNotice& notice);

// The file an export of `kind` writes, as the system names it: the name
// `ask_file_name` gives (empty when cancelled), whose folder `last_folder`
// then keeps, given its ".png" where it has none. The dialog confirmed
// only the shorter name, so a file of the longer one is replaced only when
// `ask_replace` allows it. None when the user cancels either.
std::optional<std::string> ChooseExportTarget(ExportKind kind, QString& last_folder,
                                              const std::function<QString(ExportKind)>& ask_file_name,
                                              const std::function<bool(const QString&)>& ask_replace);

}  // namespace quorlin
