#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/form/full_size_export.h"
#include "core/preview/preview_settings.h"

namespace quorlin {

class ExportWorker;

// The context menus of the mask and result panels with their full-size
// export entries, the tooltips that tell of them, and the export behind
// them: asks where to save with the system's dialog, runs the export on a
// worker thread under a busy cursor while the window keeps repainting and
// takes no input, then shows the result box. The work and every text come
// from the core (full_size_export.h). One serves the whole window, as it
// has one worker and one tooltip control; the window hands on its context
// menu, cursor and done messages.
class FullSizeExportMenu {
 public:
  // What the window gives an export: a copy of its inputs, taken when the
  // user has chosen the file and before the work starts.
  using InputsSource = std::function<ExportInputs()>;
  // A control of the window by its form name; null for none.
  using ControlLookup = std::function<HWND(const std::string& name)>;

  // `window` owns the menus, the boxes and the tooltips, and is the one
  // whose input an export refuses; the worker posts `done_message` to it.
  // The panels' tooltips are added at once.
  // The composite and mask entries key with `session`, the preview's
  // settings kept for the session; the dialog opens in `export_folder`,
  // the session's last. Both outlive the menu.
  FullSizeExportMenu(HWND window, UINT done_message, const ControlLookup& control, InputsSource inputs,
                     const PreviewSettings& session, std::string& export_folder);
  ~FullSizeExportMenu();
  FullSizeExportMenu(const FullSizeExportMenu&) = delete;
  FullSizeExportMenu& operator=(const FullSizeExportMenu&) = delete;

  // Offers the menu of the panel `panel`, named `panel_name` in the form,
  // at `screen_point`, or at the panel's corner when the menu was asked
  // for from the keyboard. Panels without export entries get no menu.
  void Offer(HWND panel, const std::string& panel_name, POINT screen_point);

  // The whole export of `kind`, as the menu entry runs it.
  void Export(ExportKind kind);
  bool exporting() const;
  // The file dialog; tests put a fixed answer in its place.
  std::function<std::optional<std::string>(ExportKind)> ask_file_name;
  // Opens the full-size preview; when set, the mask and result panels'
  // menus end with an entry for it.
  std::function<void()> open_preview;
  // Opens the batch window; when set, every panel's menu offers it, before
  // the preview's entry.
  std::function<void()> open_batch;

  // The window's WM_SETCURSOR: true when the busy cursor was set.
  bool OnSetCursor();
  // The window's `done_message`: input back, then the core's box.
  void OnExportDone();

 private:
  void AddTooltips(const ControlLookup& control);

  HWND window_;
  UINT done_message_;
  InputsSource inputs_;
  const PreviewSettings& session_;
  std::string& export_folder_;
  HWND tooltip_ = nullptr;
  std::unique_ptr<ExportWorker> worker_;
};

}  // namespace quorlin
