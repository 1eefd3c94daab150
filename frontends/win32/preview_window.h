#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/form/full_size_export.h"
#include "core/preview/preview_session.h"
#include "core/preview/preview_settings.h"
#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/setting_controls.h"
#include "frontends/win32/unique_handle.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

class ColourButton;
class ControlAccessible;
class ExportWorker;
class PreviewCanvas;
class WindowKeys;

// The full-size preview: the composite of the pictures the main window's
// panels keep, keyed at the window's resolution as the controls beside it
// change, in three looks, with an export of what it shows at full size.
// A resizable window of its own, owned by the main window, which keeps
// working; Esc closes the preview only. Every rule is the core's
// (core/preview); this class lays the controls out, turns their changes
// into requests to the worker and shows what comes back.
class PreviewWindow {
 public:
  // What the main window's panels keep, read again for every request.
  using InputsSource = std::function<ExportInputs()>;

  // Creates and shows the window, owned by `owner`, showing and changing
  // `settings`, which the main window keeps for the session so they last
  // when the preview closes; `export_folder` is the session's last export
  // folder (UTF-8). Both outlive the window. Null when the system will not
  // create it. `on_closed` runs once the window is gone.
  static std::unique_ptr<PreviewWindow> Create(HWND owner, InputsSource inputs, PreviewSettings& settings,
                                               std::string& export_folder, std::function<void()> on_closed);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Brings the window to the front.
  void Raise();
  // The panels were given another picture: keys it at once.
  void PicturesChanged();
  // The window's own keys (Esc, Tab, the looks' letters), before any
  // control sees them; true when `message` was one, now handled.
  bool HandleKey(const MSG& message);

  // The key's settings and the look as the controls hold them.
  const PreviewSettings& values() const { return settings_.values(); }
  FullSizeSettings Settings() const { return values().ToFullSize(); }
  PreviewLook Look() const;

  // The window and its controls, for tests.
  HWND hwnd() const { return hwnd_; }
  PreviewCanvas& canvas() const { return *canvas_; }
  HWND looks() const { return looks_; }
  ColourButton& key_colour() const { return settings_.key_colour(); }
  HWND pick() const { return pick_; }
  HWND keyer() const { return settings_.control(PreviewSetting::kKeyer); }
  HWND tolerance() const { return settings_.control(PreviewSetting::kTolerance); }
  HWND auto_key() const { return settings_.control(PreviewSetting::kAutoKey); }
  HWND auto_clips() const { return settings_.control(PreviewSetting::kAutoClips); }
  HWND clip_low() const { return settings_.control(PreviewSetting::kClipLow); }
  HWND clip_high() const { return settings_.control(PreviewSetting::kClipHigh); }
  HWND spill() const { return settings_.control(PreviewSetting::kSpill); }
  HWND despill() const { return settings_.control(PreviewSetting::kDespill); }
  HWND fit() const { return settings_.control(PreviewSetting::kFit); }
  HWND clip_low_arrows() const { return settings_.arrows(PreviewSetting::kClipLow); }
  HWND export_button() const { return export_; }
  HWND status() const { return status_; }
  // The generation of the frame on screen; 0 before the first.
  std::uint64_t shown_generation() const { return session_ ? session_->shown_generation() : 0; }
  std::uint64_t requested_generation() const { return session_ ? session_->requested_generation() : 0; }
  bool exporting() const;

  // The export's dialogs, replaceable so tests can answer them.
  std::function<std::optional<std::string>(ExportKind)> ask_file_name;
  std::function<void(const ExportNotice&)> show_notice;
  // Told each key colour the user sets here, so the main window's picker
  // follows it.
  std::function<void(ColourValue)> key_chosen;

 private:
  PreviewWindow(InputsSource inputs, PreviewSettings& settings, std::string& export_folder,
                std::function<void()> on_closed);

  friend LRESULT CALLBACK WindowProcedure<PreviewWindow>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls();
  HWND NewControl(const wchar_t* window_class, std::string_view text, DWORD style, DWORD ex_style = 0);
  void NameForAccessibility();
  void Layout();
  void ApplyFont();
  void OnCommand(HWND control, int code);
  void OnSettingChanged(PreviewSetting setting);
  LRESULT OnNotify(const NMHDR& header);
  void OnDestroy();
  // Asks for the current state; the newest request wins.
  void Rekey();
  // Takes the frame the worker left and shows it, if it is still the latest.
  void OnFrameDelivered();
  void ShowStatus();
  void OnPicked(std::int32_t x, std::int32_t y);
  void Export();
  void OnExportDone();

  HWND hwnd_ = nullptr;
  // For the worker's thread, which may not read hwnd_ while the window's
  // thread clears it.
  HWND post_to_ = nullptr;
  InputsSource inputs_;
  std::string& export_folder_;
  std::function<void()> on_closed_;
  // The status line's text from the frame shown, before the zoom.
  std::string frame_text_;
  bool picture_shown_ = false;
  DpiScale scale_;
  UniqueFont font_;
  std::unique_ptr<PreviewCanvas> canvas_;
  std::unique_ptr<ControlAccessible> accessible_;
  std::unique_ptr<WindowKeys> keys_;
  HWND looks_ = nullptr;
  HWND status_ = nullptr;
  HWND pick_ = nullptr;
  SettingControls settings_;
  HWND export_ = nullptr;
  // Set once every control is made: the edits' first texts re-key nothing.
  bool created_ = false;
  std::unique_ptr<ExportWorker> export_worker_;
  // The newest frame the worker finished, waiting for the window's thread.
  std::mutex delivered_mutex_;
  std::optional<PreviewFrame> delivered_;
  // Last, so it is destroyed first: its thread ends before anything it
  // delivers to goes away.
  std::unique_ptr<PreviewSession> session_;
};

}  // namespace quorlin
