#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/form/button_commands.h"
#include "core/form/form_window.h"
#include "core/form/full_size_export.h"
#include "core/form/main_form.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/event_pump.h"
#include "frontends/win32/unique_handle.h"

namespace quorlin {

class ColorButton;
class ControlAccessible;
class DropTarget;
class ExportWorker;
class PanelView;

// The tool's one window: four picture panels, the key colour and tolerance,
// the two compositing buttons, four save buttons and four link buttons, all
// as the form places them (scaled for the screen's density). The panels,
// the files they keep and the compositing commands' view of them are the
// core's FormWindow; this class shows them and translates the window
// system's messages.
class MainWindow : public FormWindow {
 public:
  // Creates the window hidden, with every control of the form, and binds
  // the drop slots; null when the system will not create it.
  static std::unique_ptr<MainWindow> Create(const MainForm& form);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window centred on the primary screen with the focus on the
  // first button.
  void ShowCentred();

  // Hands one message of the thread's queue on: the window's own keys
  // (Tab, Shift+Tab, Esc) first, then the usual translation and dispatch.
  // The main loop and the blend's pump both go through here.
  void Dispatch(MSG& message);

  // Controls by their form names, for the handlers and for tests.
  HWND hwnd() const { return hwnd_; }
  HWND control(const std::string& name) const;
  PanelView& panel_view(PanelId panel) const { return *panels_[static_cast<int>(panel)]; }
  ColorButton& colour_button() const { return *colour_button_; }
  DropTarget* drop_slot(int number) const { return (number == 1 ? drop_slot1_ : drop_slot2_).get(); }
  const DpiScale& scale() const { return scale_; }

  // Gives the colour picker the colour of the subject panel's pixel at
  // `point` (in the panel window's own coordinates, as the screen shows
  // it); nothing outside the panel.
  void PickKeyColourAt(POINT point);

  // Exports at full size as the panels' menus do: asks for the file, then
  // runs the export on a worker thread under a busy cursor with the
  // window's input refused, and shows the core's box when it is done.
  void Export(ExportKind kind);
  bool exporting() const;
  // The file dialog; tests put a fixed answer in its place.
  std::function<std::optional<std::string>(ExportKind)> ask_export_file_name;
  // CompositeWindow, beside what FormWindow answers:
  ColorValue KeyColour() override;
  void ProcessPendingEvents() override;
  bool IsOpen() override { return open_; }

 protected:
  std::string ToleranceTextUtf8() override;

 private:
  explicit MainWindow(const MainForm& form);

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool OnCreate();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  LRESULT OnControlColour(HDC dc);
  void OnContextMenu(HWND hwnd, POINT screen_point);
  void OfferExportMenu(HWND hwnd, POINT screen_point);
  void OnActivate(bool active);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnDestroy();
  bool OnSetCursor();
  void OnExportDone();
  void AddExportTooltips();

  bool CreateControls();
  bool CreateControl(const ControlSpec& row, int id);
  void StackInFormOrder();
  void NameForAccessibility();
  void Layout();
  void ApplyFont();
  bool HandleKey(const MSG& message);
  void MoveFocus(bool backward);
  // The window's created and about-to-be-destroyed events.
  void OnCreated();
  void OnAboutToBeDestroyed();
  void RunButton(const ButtonAction& action);

  MainForm form_;
  HWND hwnd_ = nullptr;
  DpiScale scale_;
  UniqueFont font_;
  UniqueIcon big_icon_;
  UniqueIcon small_icon_;
  std::map<std::string, HWND> controls_;
  std::array<std::unique_ptr<PanelView>, 4> panels_;
  std::unique_ptr<ColorButton> colour_button_;
  std::unique_ptr<ControlAccessible> accessible_;
  HWND tolerance_edit_ = nullptr;
  // 拖放对象1 and 拖放对象2, serving 画板1 and 画板2.
  ComPtr<DropTarget> drop_slot1_;
  ComPtr<DropTarget> drop_slot2_;
  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  WindowEventPump pump_;
  HWND tooltip_ = nullptr;
  std::unique_ptr<ExportWorker> export_worker_;
  // Set once WM_CREATE has made every control.
  bool created_ = false;
  bool open_ = true;
};

}  // namespace quorlin
