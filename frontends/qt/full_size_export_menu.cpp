#include "frontends/qt/full_size_export_menu.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

#include <exception>
#include <thread>

#include "core/form/save_panel.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Swallows user input to every window while an export runs, so nothing can
// start a command, drop a picture or open another menu meanwhile. Painting,
// timers and the window system's own events pass.
class InputBlocker : public QObject {
 public:
  InputBlocker() { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }
};

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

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

void ShowNotice(const ExportNotice& notice) {
  QMessageBox box(notice.icon == ExportNotice::Icon::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  QString::fromStdString(notice.title), QString::fromStdString(notice.text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

ExportNotice RunWhileBusy(const std::function<ExportNotice()>& work) {
  ExportNotice notice;
  BusyCursor busy;
  InputBlocker blocker;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      notice = work();
    } catch (const std::exception& error) {
      notice = {std::string("导出失败：") + error.what(), kSaveBoxTitle, ExportNotice::Icon::kWarning};
    }
    // Queued to the loop's thread; dropped if the loop is gone by then.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The loop also ends when the program quits; the work is waited for
  // either way, so the file is written whole or not at all.
  worker.join();
  return notice;
}

FullSizeExportMenu::FullSizeExportMenu(PanelWidget* panel, const std::string& panel_name, InputsSource inputs)
    : QObject(panel), panel_(panel), panel_name_(panel_name), inputs_(std::move(inputs)) {
  ask_file_name = [this](ExportKind kind) { return AskFileName(kind); };
  ask_replace = [this](const QString& path) {
    return QMessageBox::question(panel_->window(), Text(kExportReplaceTitle),
                                 QString::fromStdString(ExportReplaceQuestion(path.toStdString()))) ==
           QMessageBox::Yes;
  };
  show_notice = ShowNotice;

  for (const ExportTooltip& tip : kExportTooltips)
    if (tip.panel == panel_name_) panel_->setToolTip(Text(tip.text));
  panel_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(panel_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { RunHandler([this, point] { OfferMenu(point); }); });
}

void FullSizeExportMenu::OfferMenu(const QPoint& point) {
  QMenu menu(panel_);
  std::optional<ExportKind> chosen;
  for (const ExportMenuEntry& entry : kExportMenuEntries) {
    if (entry.panel != panel_name_) continue;
    QAction* action = menu.addAction(Text(entry.text));
    const ExportKind kind = entry.kind;
    connect(action, &QAction::triggered, this, [&chosen, kind] { chosen = kind; });
  }
  menu.exec(panel_->mapToGlobal(point));
  // The export runs once the menu is gone, not inside its event loop.
  if (chosen) Export(*chosen);
}

QString FullSizeExportMenu::AskFileName(ExportKind kind) {
  if (last_folder_.isEmpty()) {
    last_folder_ = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (last_folder_.isEmpty() || !QDir(last_folder_).exists()) last_folder_ = QDir::homePath();
  }
  QFileDialog dialog(panel_->window(), Text(ExportDialogTitle(kind)), last_folder_, NameFilters());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A bare name gets ".png" in the dialog itself, so its question about
  // replacing an existing file is asked about the name actually written.
  dialog.setDefaultSuffix("png");
  dialog.selectFile(QDir(last_folder_).filePath(Text(ExportDefaultFileName(kind))));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void FullSizeExportMenu::Export(ExportKind kind) {
  const QString chosen = ask_file_name(kind);
  if (chosen.isEmpty()) return;  // cancelled: nothing is written
  last_folder_ = QFileInfo(chosen).absolutePath();
  const ExportTarget target = ExportTargetFor(QFile::encodeName(chosen).toStdString());
  const QString shown = QFile::decodeName(QByteArray::fromStdString(target.path));
  if (target.extended && QFileInfo::exists(shown) && !ask_replace(shown)) return;

  // Everything the work reads is copied here, on this thread.
  const ExportInputs inputs = inputs_();
  const std::string path = target.path;
  show_notice(RunWhileBusy([&inputs, kind, &path] { return RunFullSizeExport(inputs, kind, path); }));
}

}  // namespace quorlin
