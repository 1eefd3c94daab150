#include "frontends/qt/full_size_export_menu.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <cstdio>

#include "core/batch/batch_window_texts.h"
#include "core/preview/preview_texts.h"
#include "frontends/qt/export_file_dialog.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/run_while_busy.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

FullSizeExportMenu::FullSizeExportMenu(PanelWidget* panel, const std::string& panel_name, InputsSource inputs,
                                       const PreviewSettings& session, QString& export_folder)
    : QObject(panel),
      panel_(panel),
      panel_name_(panel_name),
      inputs_(std::move(inputs)),
      session_(session),
      last_folder_(export_folder) {
  ask_file_name = [this](ExportKind kind) { return AskFileName(kind); };
  ask_replace = [this](const QString& path) { return AskExportReplace(panel_->window(), path); };
  show_notice = ShowExportNotice;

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
  const bool offers_more =
      std::find(kPreviewMenuPanels.begin(), kPreviewMenuPanels.end(), panel_name_) != kPreviewMenuPanels.end();
  bool batch = false;
  if (open_batch && offers_more) {
    QAction* action = menu.addAction(Text(kBatchMenuText));
    connect(action, &QAction::triggered, this, [&batch] { batch = true; });
  }
  bool preview = false;
  if (open_preview && std::find(kPreviewMenuPanels.begin(), kPreviewMenuPanels.end(), panel_name_) != kPreviewMenuPanels.end()) {
    QAction* action = menu.addAction(Text(kPreviewMenuText));
    connect(action, &QAction::triggered, this, [&preview] { preview = true; });
  }
  menu.exec(panel_->mapToGlobal(point));
  // The export runs once the menu is gone, not inside its event loop.
  if (chosen) Export(*chosen);
  if (batch) open_batch();
  if (preview) open_preview();
}

QString FullSizeExportMenu::AskFileName(ExportKind kind) {
  return AskExportFileName(panel_->window(), kind, inputs_().subject.name(), last_folder_);
}

void FullSizeExportMenu::Export(ExportKind kind) {
  const std::optional<std::string> target = ChooseExportTarget(kind, last_folder_, ask_file_name, ask_replace);
  if (!target) return;

  // Everything the work reads is copied here, on this thread.
  const ExportInputs inputs = inputs_();
  const FullSizeSettings session = session_.ToFullSize();
  const std::string path = *target;
  const ExportNotice notice =
      RunWhileBusy([&inputs, kind, &session, &path] { return RunFullSizeExport(inputs, kind, session, path); });
  if (panel_->window()->isVisible()) {
    show_notice(notice);
    return;
  }
  // The window was closed while the export ran, and the program is ending:
  // a box would have no window to belong to and could not be seen. A
  // failure is told on standard error and ends the program with status 1,
  // so it is never lost in silence; a success needs no word.
  if (notice.icon == ExportNotice::Icon::kWarning) {
    std::fprintf(stderr, "%s\n", notice.text.c_str());
    QCoreApplication::exit(1);
  }
}

}  // namespace quorlin
