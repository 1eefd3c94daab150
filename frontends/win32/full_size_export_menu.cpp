/*
 * Ties the export entries of the panels' context menus to the export that runs behind them. Offer
 * builds one popup menu per panel from the core's tables and runs the chosen entry through
 * RunHandler once the menu is gone. Export asks for the file name, confirms the target, then hands
 * copies of its inputs to a worker that is made on the first export and kept for later ones. The
 * window's cursor and done messages reach that worker through OnSetCursor and OnExportDone.
 */
#include "frontends/win32/full_size_export_menu.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/batch/batch_window_texts.h"
#include "core/preview/preview_texts.h"
#include "frontends/win32/export_save_dialog.h"
#include "frontends/win32/export_worker.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/wide_text.h"

namespace quorlin {

FullSizeExportMenu::FullSizeExportMenu(HWND window, UINT done_message, const ControlLookup& control,
                                       InputsSource inputs, const PreviewSettings& session,
                                       std::string& export_folder)
    : window_(window),
      done_message_(done_message),
      inputs_(std::move(inputs)),
      session_(session),
      export_folder_(export_folder) {
  // Each call reads the subject name from fresh inputs and passes export_folder_ by reference, so
  // a chosen file updates the session's last folder.
  ask_file_name = [this](ExportKind kind) {
    return AskExportFileName(window_, kind, inputs_().subject.name(), export_folder_);
  };
  AddTooltips(control);
}

FullSizeExportMenu::~FullSizeExportMenu() = default;

void FullSizeExportMenu::AddTooltips(const ControlLookup& control) {
  // The tooltips tell that the mask and result panels have a menu.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Without the tooltip control the panels have no tips, but their menus still work.
  if (tooltip_ == nullptr) return;
  for (const ExportTooltip& tip : kExportTooltips) {
    const HWND panel = control(std::string(tip.panel));
    if (panel == nullptr) continue;
    std::wstring text = Utf8ToWide(std::string(tip.text));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the panel's handle, so the tip covers the whole panel; TTF_SUBCLASS
    // lets the tooltip watch the panel's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(panel);
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void FullSizeExportMenu::Offer(HWND panel, const std::string& panel_name, POINT screen_point) {
  // Entries and texts come from the core's table. From the keyboard the
  // menu opens at the panel's corner.
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  std::vector<ExportKind> kinds;
  for (const ExportMenuEntry& entry : kExportMenuEntries) {
    if (entry.panel != panel_name) continue;
    kinds.push_back(entry.kind);
    // An entry's id is its position in kinds plus one, so the second entry gets 2 and maps back to
    // kinds[1]; 0 stays free for "nothing chosen".
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kinds.size()), Utf8ToWide(std::string(entry.text)).c_str());
  }
  const bool offers_preview =
      open_preview && std::find(kPreviewMenuPanels.begin(), kPreviewMenuPanels.end(), panel_name) !=
                          kPreviewMenuPanels.end();
  const bool offers_batch =
      open_batch && std::find(kBatchMenuPanels.begin(), kBatchMenuPanels.end(), panel_name) != kBatchMenuPanels.end();
  // The batch's and the preview's entries come after the exports, with ids
  // beyond theirs; the preview's is the last.
  const UINT batch_id = static_cast<UINT>(kinds.size()) + 1;
  // With two export entries, batch is 3 and preview 4; with none they are 1 and 2, which the
  // export range below cannot take because kinds is empty.
  const UINT preview_id = static_cast<UINT>(kinds.size()) + 2;
  if (offers_batch) AppendMenuW(menu, MF_STRING, batch_id, Utf8ToWide(kBatchMenuText).c_str());
  if (offers_preview) AppendMenuW(menu, MF_STRING, preview_id, Utf8ToWide(kPreviewMenuText).c_str());
  // WM_CONTEXTMENU carries (-1, -1) when the menu was asked for from the keyboard.
  if (screen_point.x == -1 && screen_point.y == -1) {
    RECT place{};
    GetWindowRect(panel, &place);
    screen_point = {place.left, place.top};
  }
  UINT chosen = 0;
  // A panel with nothing to offer shows no menu; chosen stays 0 and no branch below runs.
  if (!kinds.empty() || offers_batch || offers_preview)
    chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen_point.x,
                                              screen_point.y, 0, window_, nullptr));
  DestroyMenu(menu);
  // The export starts once the menu is gone, not inside its loop.
  if (chosen >= 1 && chosen <= kinds.size()) {
    const ExportKind kind = kinds[chosen - 1];
    RunHandler([this, kind] { Export(kind); });
  } else if (offers_batch && chosen == batch_id) {
    RunHandler([this] { open_batch(); });
  } else if (offers_preview && chosen == preview_id) {
    RunHandler([this] { open_preview(); });
  }
}

void FullSizeExportMenu::Export(ExportKind kind) {
  // While an export runs, a second one stops here, before any dialog opens.
  if (exporting()) return;
  const std::optional<std::string> chosen = ask_file_name(kind);
  if (!chosen) return;  // cancelled: nothing is written
  const std::optional<std::string> path = ConfirmExportTarget(window_, *chosen);
  if (!path) return;
  // Everything the work reads is copied here, on the window's thread.
  if (worker_ == nullptr) worker_ = std::make_unique<ExportWorker>(window_, done_message_);
  // The work captures its inputs, full-size settings and path by value, so the worker thread never
  // reads the window's state.
  worker_->Start([inputs = inputs_(), kind, session = session_.ToFullSize(), path = *path] {
    return RunFullSizeExport(inputs, kind, session, path);
  });
}

bool FullSizeExportMenu::exporting() const { return worker_ != nullptr && worker_->busy(); }

bool FullSizeExportMenu::OnSetCursor() { return worker_ != nullptr && worker_->OnSetCursor(); }

void FullSizeExportMenu::OnExportDone() {
  // Before the first export there is no worker and the message is ignored.
  if (worker_ != nullptr) ShowExportNotice(window_, worker_->Finish());
}

}  // namespace quorlin
