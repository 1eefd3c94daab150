#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/form/full_size_export.h"
#include "core/preview/preview_worker.h"
#include "frontends/win32/dpi_scale.h"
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

  // Creates and shows the window, owned by `owner`, starting with the main
  // window's key colour and tolerance (UTF-8); null when the system will
  // not create it. `on_closed` runs once the window is gone.
  static std::unique_ptr<PreviewWindow> Create(HWND owner, InputsSource inputs, ColourValue key_colour,
                                               const std::string& tolerance, std::function<void()> on_closed);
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
  FullSizeSettings Settings() const;
  PreviewLook Look() const;

  // The window and its controls, for tests.
  HWND hwnd() const { return hwnd_; }
  PreviewCanvas& canvas() const { return *canvas_; }
  HWND looks() const { return looks_; }
  ColourButton& key_colour() const { return *key_colour_; }
  HWND pick() const { return pick_; }
  HWND keyer() const { return keyer_; }
  HWND tolerance() const { return tolerance_; }
  HWND auto_clips() const { return auto_clips_; }
  HWND clip_low() const { return clip_low_.edit; }
  HWND clip_high() const { return clip_high_.edit; }
  HWND spill() const { return spill_.edit; }
  HWND despill() const { return despill_; }
  HWND fit() const { return fit_; }
  HWND export_button() const { return export_; }
  HWND status() const { return status_; }
  // The generation of the frame on screen; 0 before the first.
  std::uint64_t shown_generation() const { return shown_generation_; }
  std::uint64_t requested_generation() const { return requested_generation_; }
  bool exporting() const;

  // The export's dialogs, replaceable so tests can answer them.
  std::function<std::optional<std::string>(ExportKind)> ask_file_name;
  std::function<void(const ExportNotice&)> show_notice;

 private:
  // An edit box for a whole number with its up-down arrows.
  struct NumberBox {
    HWND edit = nullptr;
    HWND arrows = nullptr;
    int low = 0;
    int high = 0;
  };

  PreviewWindow(InputsSource inputs, std::function<void()> on_closed);

  friend LRESULT CALLBACK WindowProcedure<PreviewWindow>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls(ColourValue key_colour, const std::string& tolerance);
  HWND NewControl(const wchar_t* window_class, const std::string& text, DWORD style, DWORD ex_style = 0);
  HWND NewLabel(const char* text);
  bool NewNumberBox(NumberBox& box, int low, int high, int value);
  void NameForAccessibility();
  void Layout();
  void ApplyFont();
  void OnCommand(HWND control, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnDestroy();
  void ShowKeyerControls();
  // Asks the worker for the current state; the newest request wins.
  void Rekey();
  // Takes the frame the worker left and shows it, if it is still the latest.
  void OnFrameDelivered();
  void OnPicked(std::int32_t x, std::int32_t y);
  void SelectLook(int index);
  void Export();
  void OnExportDone();
  int NumberIn(const NumberBox& box) const;
  bool Checked(HWND button) const;

  HWND hwnd_ = nullptr;
  // For the worker's thread, which may not read hwnd_ while the window's
  // thread clears it.
  HWND post_to_ = nullptr;
  InputsSource inputs_;
  std::function<void()> on_closed_;
  DpiScale scale_;
  UniqueFont font_;
  std::unique_ptr<PreviewCanvas> canvas_;
  std::unique_ptr<ColourButton> key_colour_;
  std::unique_ptr<ControlAccessible> accessible_;
  std::unique_ptr<WindowKeys> keys_;
  HWND looks_ = nullptr;
  HWND status_ = nullptr;
  HWND key_colour_label_ = nullptr;
  HWND pick_ = nullptr;
  HWND keyer_label_ = nullptr;
  HWND keyer_ = nullptr;
  HWND tolerance_label_ = nullptr;
  HWND tolerance_ = nullptr;
  HWND auto_clips_ = nullptr;
  HWND clip_low_label_ = nullptr;
  NumberBox clip_low_;
  HWND clip_high_label_ = nullptr;
  NumberBox clip_high_;
  HWND spill_label_ = nullptr;
  NumberBox spill_;
  HWND despill_ = nullptr;
  HWND fit_label_ = nullptr;
  HWND fit_ = nullptr;
  HWND export_ = nullptr;
  // The copy the shown frame was keyed from, which the pick tool reads.
  std::shared_ptr<const ReducedCopy> shown_copy_;
  std::uint64_t shown_generation_ = 0;
  std::uint64_t requested_generation_ = 0;
  bool full_detail_ = false;
  // The part of the picture last asked for at full size.
  PicturePart requested_part_;
  // Set once every control is made: the edits' first texts re-key nothing.
  bool created_ = false;
  std::unique_ptr<ExportWorker> export_worker_;
  // The newest frame the worker finished, waiting for the window's thread.
  std::mutex delivered_mutex_;
  std::optional<PreviewFrame> delivered_;
  // Last, so it is destroyed first: its thread ends before anything it
  // delivers to goes away.
  std::unique_ptr<PreviewWorker> worker_;
};

}  // namespace quorlin
