#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>

#include "core/form/full_size_export.h"
#include "core/preview/preview_settings.h"

namespace quorlin {

class PanelWidget;

// The context menu of the mask or result panel with its full-size export
// entries, and the export behind them: asks where to save with the save
// dialog, runs the export on a worker thread under a busy cursor while the
// window keeps repainting and takes no input, then shows the result box.
// The work and every text come from the core (full_size_export.h). Belongs
// to the panel it serves.
class FullSizeExportMenu : public QObject {
  Q_OBJECT

 public:
  // What the window gives an export: a copy of its inputs, taken when the
  // user has chosen the file and before the work starts.
  using InputsSource = std::function<ExportInputs()>;

  // The composite and mask entries key with `session`, the preview's
  // settings kept for the session; the dialog opens in `export_folder`,
  // the session's last. Both must outlive the menu.
  FullSizeExportMenu(PanelWidget* panel, const std::string& panel_name, InputsSource inputs,
                     const PreviewSettings& session, QString& export_folder);

  // The whole export of `kind`, as the menu entry runs it.
  void Export(ExportKind kind);

  // The dialogs, replaceable so tests can answer them: the file the user
  // chose (empty when cancelled), whether a longer name the dialog did not
  // confirm may replace its file, and the result box.
  std::function<QString(ExportKind)> ask_file_name;
  std::function<bool(const QString&)> ask_replace;
  std::function<void(const ExportNotice&)> show_notice;
  // Opens the full-size preview; when set, the mask and result panels'
  // menus end with its entry.
  std::function<void()> open_preview;
  // Opens the batch window for main pictures; when set, its entry stands
  // after the exports in the same menus.
  std::function<void()> open_batch;

 private:
  void OfferMenu(const QPoint& point);
  QString AskFileName(ExportKind kind);

  PanelWidget* panel_;
  std::string panel_name_;
  InputsSource inputs_;
  const PreviewSettings& session_;
  // The folder of the last export, where the dialog opens next.
  QString& last_folder_;
};

}  // namespace quorlin
