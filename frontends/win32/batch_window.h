#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_previewer.h"
#include "core/batch/batch_queue.h"
#include "core/batch/main_picture_batch.h"
#include "core/form/full_size_export.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/setting_controls.h"
#include "frontends/win32/unique_handle.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

class ColourButton;
class ControlAccessible;
class DropTarget;
class PreviewCanvas;

// 批量制作主图: many product photos made into main pictures at once. A
// list of the photos (thumbnail, name, size, state) fed by drops and the
// add dialog, the main picture's settings and the keyer's beside it, the
// selected photo's main picture as the settings make it, and a run on
// worker threads with its progress. Every rule is the core's
// (core/batch): this class lays the controls out, keeps the settings the
// controls hold, and shows what the queue and the previewer report, which
// they report on their own threads and this window takes on its own.
class BatchWindow {
 public:
  // What the main window's panels keep: the scene behind the products
  // when the background is 画板1's scene.
  using InputsSource = std::function<ExportInputs()>;

  // Creates and shows the window, owned by `owner`, with the keyer's
  // settings as the session has them; null when the system will not
  // create it. `on_closed` runs once the window is gone.
  static std::unique_ptr<BatchWindow> Create(HWND owner, InputsSource inputs, PreviewSettings& keying,
                                             std::function<void()> on_closed);
  ~BatchWindow();
  BatchWindow(const BatchWindow&) = delete;
  BatchWindow& operator=(const BatchWindow&) = delete;

  void Raise();
  // Files and folders, UTF-8, as a drop or the add dialog gives them; a
  // folder adds the pictures inside it. Nothing is added while running.
  void Add(const std::vector<std::string>& dropped);
  // The window's keys (Tab, Enter for 开始, Esc to close), before any
  // control sees them; true when `message` was one, now handled.
  bool HandleKey(MSG& message);

  // 开始 and 停止, as the buttons run them.
  void Start();
  void Stop();
  bool running() const { return queue_.running() || run_ != nullptr; }

  const MainPictureBatchSettings& settings() const { return settings_; }
  const BatchQueue& queue() const { return queue_; }
  std::uint64_t requested_preview() const { return requested_preview_; }
  std::uint64_t shown_preview() const { return shown_preview_; }
  std::size_t thumbnails_shown() const { return thumbnails_shown_; }

  // The window and its controls, for tests.
  HWND hwnd() const { return hwnd_; }
  HWND list() const { return list_; }
  HWND start_button() const { return start_; }
  HWND stop_button() const { return stop_; }
  HWND progress() const { return progress_; }
  HWND status() const { return status_; }
  HWND output_folder() const { return output_edit_; }
  HWND preset() const { return preset_; }
  HWND canvas_width() const { return width_edit_; }
  HWND canvas_height() const { return height_edit_; }
  HWND fill() const { return fill_edit_; }
  HWND background() const { return background_; }
  HWND keep_shadow() const { return shadow_; }
  HWND existing() const { return existing_; }
  HWND pick() const { return pick_; }
  PreviewCanvas& preview() const { return *canvas_; }
  DropTarget* drop_target() const { return drop_target_.get(); }

  // The dialogs and boxes, replaceable so tests can answer them.
  std::function<std::vector<std::string>()> ask_files;
  std::function<std::optional<std::string>()> ask_folder;
  // Results that exist already: replace (true), skip (false) or cancel.
  std::function<std::optional<bool>(std::size_t existing)> ask_existing;
  // A close while running: true stops and closes.
  std::function<bool()> ask_close_while_running;
  std::function<void(const std::string& text, bool failures)> show_run_end;
  std::function<void(const std::string& text)> show_refusal;

 private:
  BatchWindow(InputsSource inputs, PreviewSettings& keying, std::function<void()> on_closed);

  friend LRESULT CALLBACK WindowProcedure<BatchWindow>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls();
  HWND NewControl(const wchar_t* window_class, std::string_view text, DWORD style, int id = 0, DWORD ex_style = 0);
  // An edit box for a whole number with its up-down arrows.
  HWND NewNumber(int low, int high, int value, HWND* arrows);
  void NameForAccessibility();
  void ApplyFont();
  void Layout();
  void OnCommand(HWND control, int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnClose();
  void OnDestroy();

  // The controls' values into settings_, and back.
  void ReadSettings();
  void ShowSettings();
  void ShowEnabled();
  void SettingsChanged();

  void AddFromDialog();
  void RemoveSelected();
  void Clear();
  void BrowseFolder();
  void OpenFolder();
  // A row of the list for every row of the queue that has none yet.
  void AddListRows();
  void ShowRow(std::size_t row);
  void OnRowChanged(std::size_t row);
  void OnPicturesReady();
  void OnTimer();
  void ShowProgress();
  void RunEnded();
  std::optional<std::size_t> SelectedRow() const;
  void RequestPreview();
  void OnPicked(std::int32_t x, std::int32_t y);
  // 画板1's scene, decoded again only when the panel's picture changed;
  // null when it is no picture.
  std::shared_ptr<const Scene> CurrentScene();

  HWND hwnd_ = nullptr;
  // For the workers' threads, which may not read hwnd_ while the window's
  // thread clears it.
  HWND post_to_ = nullptr;
  InputsSource inputs_;
  std::function<void()> on_closed_;
  DpiScale scale_;
  UniqueFont font_;
  std::unique_ptr<ControlAccessible> accessible_;
  HIMAGELIST thumbnails_ = nullptr;

  HWND list_ = nullptr;
  HWND add_ = nullptr;
  HWND remove_ = nullptr;
  HWND clear_ = nullptr;
  std::unique_ptr<PreviewCanvas> canvas_;
  HWND preview_status_ = nullptr;

  HWND preset_label_ = nullptr, preset_ = nullptr;
  HWND canvas_label_ = nullptr, width_edit_ = nullptr, width_arrows_ = nullptr, times_ = nullptr,
       height_edit_ = nullptr, height_arrows_ = nullptr;
  HWND fill_label_ = nullptr, fill_edit_ = nullptr, fill_arrows_ = nullptr, percent_ = nullptr;
  HWND background_label_ = nullptr, background_ = nullptr;
  std::unique_ptr<ColourButton> background_colour_;
  HWND shadow_ = nullptr;
  HWND output_label_ = nullptr, output_edit_ = nullptr, browse_ = nullptr, open_folder_ = nullptr;
  HWND existing_label_ = nullptr, existing_ = nullptr;
  HWND keyer_group_ = nullptr;
  HWND keyer_rule_ = nullptr;
  HWND pick_ = nullptr;
  SettingControls keyer_;

  HWND progress_ = nullptr;
  HWND status_ = nullptr;
  HWND start_ = nullptr;
  HWND stop_ = nullptr;
  HWND close_ = nullptr;

  MainPictureBatchSettings settings_;
  // Set once every control is made and shows the settings: the edits'
  // first texts change nothing.
  bool created_ = false;
  bool showing_settings_ = false;

  // Each photo's thumbnail in the image list and its size, once loaded.
  std::map<std::string, int> thumbnail_index_;
  std::map<std::string, std::string> size_text_;
  std::map<std::string, std::string> load_failure_;
  std::size_t thumbnails_shown_ = 0;
  std::uint64_t requested_preview_ = 0;
  std::uint64_t shown_preview_ = 0;
  // Whether the preview shows the photo itself, for the pick tool.
  bool shown_photo_ = false;

  const void* scene_bytes_ = nullptr;
  std::shared_ptr<const Scene> scene_;

  // The run under way: its job object (kept until the last worker ends),
  // the folder it writes into, and whether 停止 or a close ended it.
  std::shared_ptr<MainPictureBatchRun> run_;
  std::string run_folder_;
  bool stopped_ = false;
  bool closing_ = false;
  // While the close's question is open.
  bool asking_ = false;

  ComPtr<DropTarget> drop_target_;
  // Last, so they are destroyed first: their threads end before anything
  // they report to goes away.
  std::unique_ptr<BatchPreviewer> previewer_;
  BatchQueue queue_;
};

}  // namespace quorlin
