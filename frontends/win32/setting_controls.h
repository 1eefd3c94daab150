#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/preview/preview_settings.h"
#include "frontends/win32/dpi_scale.h"

namespace quorlin {

class ColourButton;
class ControlAccessible;

// The key's settings as a column of child controls of a window: one for
// each row of the core's settings table, in its order, with its label
// above it (a check box carries its own, a number box its up-down arrows
// joined to its right edge) and its tooltip, enabled as the chosen keyer
// and the automatic switches want; none is ever hidden, so nothing moves.
// It writes what they hold into the settings it is given, which outlive
// it, and tells every change; what a change means is the owner's, which
// hands on the messages its controls send.
class SettingControls {
 public:
  // The height of a push button's row at 96 dpi, for rows added beneath.
  static constexpr int kButtonHeight = 26;

  explicit SettingControls(PreviewSettings& values);
  ~SettingControls();
  SettingControls(const SettingControls&) = delete;
  SettingControls& operator=(const SettingControls&) = delete;

  // Makes the controls in `parent`; false when the system would not.
  // `colour_id` identifies the colour button's notifications.
  bool Create(HWND parent, int colour_id);
  // Puts `hwnd`, a push button, in the column beneath the control of
  // `setting`, and next in the tab order.
  void AddBeneath(PreviewSetting setting, HWND hwnd);

  const PreviewSettings& values() const { return values_; }
  HWND control(PreviewSetting setting) const { return controls_[IndexOf(setting)].control; }
  HWND arrows(PreviewSetting setting) const { return controls_[IndexOf(setting)].arrows; }
  // The kind of the setting whose control (or arrows) is `hwnd`; none for
  // any other window.
  std::optional<SettingKind> KindOf(HWND hwnd) const;
  // Turns a switch on or off as a click would, telling the change.
  void SetSwitch(PreviewSetting setting, bool on);
  ColourButton& key_colour() const { return *key_colour_; }
  // Every control, top to bottom: their tab order.
  std::vector<HWND> TabOrder() const;

  // Names every control for screen readers, after its label, and keeps
  // the colour button's description of its colour up to date; `accessible`
  // outlives the controls.
  void Name(ControlAccessible& accessible);
  // Places the rows from (left, top) down, `width` wide; the first free
  // row below them.
  int Layout(const DpiScale& scale, int left, int top, int width) const;

  // The owner's WM_COMMAND and WM_NOTIFY for a control of the column: true
  // when it was one, now handled.
  bool OnCommand(HWND control, int code);
  std::optional<LRESULT> OnNotify(const NMHDR& header);

  // Called with the setting whenever a control's value changed, the
  // column already shown as it decides.
  std::function<void(PreviewSetting)> on_change;

 private:
  // A setting's control, its label and, for a number, its arrows.
  struct Row {
    HWND label = nullptr;
    HWND control = nullptr;
    HWND arrows = nullptr;
  };

  bool NewControl(const SettingProperty& property, int colour_id);
  HWND NewChild(const wchar_t* window_class, std::string_view text, DWORD style, DWORD ex_style = 0) const;
  void Read(const SettingProperty& property);
  void EnableForKeyer() const;
  void AddTooltips();

  PreviewSettings& values_;
  HWND parent_ = nullptr;
  HWND tooltip_ = nullptr;
  ControlAccessible* accessible_ = nullptr;
  std::unique_ptr<ColourButton> key_colour_;
  std::array<Row, kPreviewSettingCount> controls_{};
  // Buttons added beneath a setting's control.
  std::array<HWND, kPreviewSettingCount> beneath_{};
};

}  // namespace quorlin
