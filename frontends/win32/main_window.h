#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/form/button_commands.h"
#include "core/form/form_window.h"
#include "core/form/main_form.h"
#include "core/preview/preview_settings.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/dpi_scale.h"
#include "frontends/win32/event_pump.h"
#include "frontends/win32/unique_handle.h"
#include "frontends/win32/window_procedure.h"

namespace quorlin {

class BatchWindow;
class ColourButton;
class ControlAccessible;
class DropTarget;
class FullSizeExportMenu;
class PanelView;
class PickKeyColourMenu;
class PreviewWindow;
class WindowKeys;

// The tool's one window: four picture panels, the key colour and tolerance,
// the two compositing buttons, four save buttons and four link buttons, all
// as the form places them (scaled for the screen's density). The panels,
// the files they keep and the compositing commands' view of them are the
// core's FormWindow; this class shows them and translates the window
// system's messages.
class MainWindow : public FormWindow, private ButtonServices {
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
  ColourButton& colour_button() const { return *colour_button_; }
  DropTarget* drop_slot(int number) const { return (number == 1 ? drop_slot1_ : drop_slot2_).get(); }
  const DpiScale& scale() const { return scale_; }
  // The panels' context menus: the subject panel's key-colour pick, the
  // mask and result panels' full-size export.
  PickKeyColourMenu& pick_key_colour_menu() const { return *pick_key_colour_menu_; }
  FullSizeExportMenu& export_menu() const { return *export_menu_; }
  // The full-size preview: opened (or raised when open) from the mask and
  // result panels' menus and by double-clicking the result panel; null
  // while none is open.
  void OpenPreview();
  PreviewWindow* preview() const;
  // The preview's settings, kept for the session: the preview starts from
  // them each time it opens, and the full-size exports key with them.
  PreviewSettings& preview_settings() { return preview_settings_; }
  // The batch window 批量制作主图: opened (or raised) from every panel's
  // menu and by `quorlin --batch`, with `inputs` (files and folders, UTF-8)
  // added to its list; null while none is open.
  void OpenBatch(const std::vector<std::string>& inputs = {});
  BatchWindow* batch() const;

  // CompositeWindow, beside what FormWindow answers:
  ColourValue KeyColour() override;
  void ProcessPendingEvents() override;
  bool IsOpen() override { return open_; }

 protected:
  std::string ToleranceTextUtf8() override;

 private:
  explicit MainWindow(const MainForm& form);

  friend LRESULT CALLBACK WindowProcedure<MainWindow>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool OnCreate();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  LRESULT OnControlColour(HDC dc);
  void OnContextMenu(HWND hwnd, POINT screen_point);
  void OnActivate(bool active);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnDestroy();

  bool CreateControls();
  bool CreateControl(const ControlSpec& row, int id);
  void StackInFormOrder();
  void NameForAccessibility();
  void Layout();
  void ApplyFont();
  void AddMenusAndKeys();
  std::string ControlName(HWND hwnd) const;
  bool exporting() const;
  // The window's created and about-to-be-destroyed events.
  void OnCreated();
  void OnAboutToBeDestroyed();
  // ButtonServices:
  void ShowSaveNotice(const SaveNotice& notice) override;
  void ChooseKeyColour() override;
  void OpenLink(std::string_view link) override;

  MainForm form_;
  HWND hwnd_ = nullptr;
  DpiScale scale_;
  UniqueFont font_;
  UniqueIcon big_icon_;
  UniqueIcon small_icon_;
  std::map<std::string, HWND> controls_;
  std::array<std::unique_ptr<PanelView>, 4> panels_;
  std::unique_ptr<ColourButton> colour_button_;
  std::unique_ptr<ControlAccessible> accessible_;
  HWND tolerance_edit_ = nullptr;
  // 拖放对象1 and 拖放对象2, serving 画板1 and 画板2.
  ComPtr<DropTarget> drop_slot1_;
  ComPtr<DropTarget> drop_slot2_;
  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  WindowEventPump pump_;
  std::unique_ptr<WindowKeys> keys_;
  std::unique_ptr<PickKeyColourMenu> pick_key_colour_menu_;
  PreviewSettings preview_settings_;
  // Where the last full-size export of the session went (UTF-8).
  std::string export_folder_;
  std::unique_ptr<FullSizeExportMenu> export_menu_;
  // Kept after its window closes until the close is posted back here: the
  // object must not go while its own window procedure runs.
  std::unique_ptr<PreviewWindow> preview_;
  std::unique_ptr<BatchWindow> batch_;
  // Set once WM_CREATE has made every control.
  bool created_ = false;
  bool open_ = true;
};

}  // namespace quorlin
