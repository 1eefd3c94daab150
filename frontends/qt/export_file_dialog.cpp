/*
 * Shows the full-size export's save dialog, replace question and result box, and turns the chosen
 * name into the path an export writes. AskExportFileName opens where the core's ExportStartFolder
 * points, falling back to the pictures folder and then home. ChooseExportTarget calls the given
 * file-name asker, stores the chosen folder in last_folder, and lets the core settle the final
 * name. Paths pass between Qt and the core through QFile::encodeName and decodeName, so the core
 * sees the file system's bytes.
 */
#include "frontends/qt/export_file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Gives one filter per export type, joined by ";;" as QFileDialog expects; a type with extensions
// "png" and "jpg" becomes "<description> (*.png *.jpg)", and empty extensions add no pattern.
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

QString AskExportFileName(QWidget* parent, ExportKind kind, const std::string& subject_name, QString& last_folder) {
  const QString subject = QFile::decodeName(QByteArray::fromStdString(subject_name));
  last_folder = QFile::decodeName(
      QByteArray::fromStdString(ExportStartFolder(QFile::encodeName(last_folder).toStdString(), subject_name)));
  // The core's folder may be empty or no longer exist; the pictures folder is tried next, then
  // home, and last_folder keeps whichever is used.
  if (last_folder.isEmpty() || !QDir(last_folder).exists()) {
    last_folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (last_folder.isEmpty() || !QDir(last_folder).exists()) last_folder = QDir::homePath();
  }
  QFileDialog dialog(parent, Text(ExportDialogTitle(kind)), last_folder, NameFilters());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A bare name gets ".png" in the dialog itself, so its question about
  // replacing an existing file is asked about the name actually written.
  dialog.setDefaultSuffix("png");
  dialog.selectFile(QDir(last_folder).filePath(
      QFile::decodeName(QByteArray::fromStdString(ExportDefaultFileName(kind, QFile::encodeName(subject).toStdString())))));
  // Cancelling, or accepting with nothing selected, returns an empty string, which
  // ChooseExportTarget treats as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool AskExportReplace(QWidget* parent, const QString& path) {
  return QMessageBox::question(parent, Text(kExportReplaceTitle),
                               QString::fromStdString(ExportReplaceQuestion(path.toStdString()))) ==
         QMessageBox::Yes;
}

void ShowExportNotice(const ExportNotice& notice) {
  QMessageBox box(notice.icon == ExportNotice::Icon::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  QString::fromStdString(notice.title), QString::fromStdString(notice.text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

std::optional<std::string> ChooseExportTarget(ExportKind kind, QString& last_folder,
                                              const std::function<QString(ExportKind)>& ask_file_name,
                                              const std::function<bool(const QString&)>& ask_replace) {
  const QString chosen = ask_file_name(kind);
  if (chosen.isEmpty()) return std::nullopt;  // cancelled: nothing is written
  // The folder is kept even when the replace question below is refused.
  last_folder = QFileInfo(chosen).absolutePath();
  const ExportTarget target = ExportTargetFor(QFile::encodeName(chosen).toStdString());
  const QString shown = QFile::decodeName(QByteArray::fromStdString(target.path));
  // A refusal here cancels the whole export, so nothing is written.
  if (target.extended && QFileInfo::exists(shown) && !ask_replace(shown)) return std::nullopt;
  return target.path;
}

}  // namespace quorlin
