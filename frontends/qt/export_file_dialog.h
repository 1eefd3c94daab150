#pragma once

#include <QString>

#include "core/form/full_size_export.h"

class QWidget;

namespace quorlin {

// The full-size export's save dialog, the same for the panels' menus and the
// preview: its title and proposed name for `kind`, the file types, opened in
// `last_folder` (the pictures folder the first time, which it then holds).
// The file the user chose, or empty when cancelled.
QString AskExportFileName(QWidget* parent, ExportKind kind, QString& last_folder);

}  // namespace quorlin
