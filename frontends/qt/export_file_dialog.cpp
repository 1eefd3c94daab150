#include "frontends/qt/export_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString NameFilters() {
  QStringList filters;
  for (const ExportFileType& type : kExportFileTypes) {
    QStringList patterns;
    for (std::string_view extension : type.extensions)
      if (!extension.empty()) patterns << "*." + Text(extension);
    filters << Text(type.description) + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

}  // namespace

QString AskExportFileName(QWidget* parent, ExportKind kind, QString& last_folder) {
  if (last_folder.isEmpty()) {
    last_folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (last_folder.isEmpty() || !QDir(last_folder).exists()) last_folder = QDir::homePath();
  }
  QFileDialog dialog(parent, Text(ExportDialogTitle(kind)), last_folder, NameFilters());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A bare name gets ".png" in the dialog itself, so its question about
  // replacing an existing file is asked about the name actually written.
  dialog.setDefaultSuffix("png");
  dialog.selectFile(QDir(last_folder).filePath(Text(ExportDefaultFileName(kind))));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace quorlin
