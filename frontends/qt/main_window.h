#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "core/form/button_commands.h"
#include "core/form/form_window.h"
#include "core/form/main_form.h"
#include "core/preview/preview_settings.h"
#include "frontends/qt/event_pump.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorlin {

class ColorPicker;
class DropTarget;
class PanelWidget;
class PreviewWindow;
class BatchWindow;

// The tool's one window: four picture panels, the key colour and tolerance,
// the two compositing buttons, four save buttons and four link buttons, all
// as the form places them. The panels, the files they keep and the
// compositing commands' view of them are the core's FormWindow; this class
// shows them and translates the window system's events.
class MainWindow : public QWidget, public FormWindow, private ButtonServices {
  Q_OBJECT

 public:
  // Creates the window hidden, with every control of the form.
  explicit MainWindow(const MainForm& form);
  ~MainWindow() override;

  // Shows the window centred on the primary screen with the focus on the
  // first button.
  void ShowCentred();

  // Controls by their form names, for the handlers and for tests.
  QWidget* control(const std::string& name) const;
  QPushButton* button(const std::string& name) const;
  PanelWidget* panel_widget(const std::string& name) const;
  DropTarget* drop_slot(int number) const { return number == 1 ? drop_slot1_ : drop_slot2_; }
  QLineEdit* tolerance_edit() const { return tolerance_edit_; }
  ColorPicker* colour_picker() const { return colour_picker_; }
  // The full-size preview: opened (or raised when open) from the mask and
  // result panels' menus and by double-clicking the result panel; null
  // while none is open.
  void OpenPreview();
  PreviewWindow* preview() const;
  // The batch window for main pictures: opened (or raised when open) from
  // the mask and result panels' menus and by `quorlin --batch`; null while
  // none is open.
  void OpenBatch();
  BatchWindow* batch() const;
  // The preview's settings, kept for the session: the preview starts from
  // them each time it opens, and the full-size exports key with them.
  PreviewSettings& preview_settings() { return preview_settings_; }
  // CompositeWindow, beside what FormWindow answers:
  ColourValue KeyColour() override;
  void ProcessPendingEvents() override;
  bool IsOpen() override { return open_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::string ToleranceTextUtf8() override;

 private:
  void CreateControls(const MainForm& form);
  void CreatePanel(const ControlSpec& row);
  void SetUpFocusOrder(const MainForm& form);
  void ConnectHandlers();
  // ButtonServices:
  void ShowSaveNotice(const SaveNotice& notice) override;
  void ChooseKeyColour() override;
  void OpenLink(std::string_view link) override;
  void AddExportMenus();
  // The window's created and about-to-be-destroyed events.
  void OnCreated();
  void OnAboutToBeDestroyed();

  int outer_width_;
  int outer_height_;
  std::map<std::string, QWidget*> controls_;
  QLineEdit* tolerance_edit_ = nullptr;
  ColorPicker* colour_picker_ = nullptr;
  // 拖放对象1 and 拖放对象2, serving 画板1 and 画板2.
  DropTarget* drop_slot1_ = nullptr;
  DropTarget* drop_slot2_ = nullptr;
  PreviewSettings preview_settings_;
  // Where the last full-size export of the session went.
  QString export_folder_;
  QPointer<PreviewWindow> preview_;
  QPointer<BatchWindow> batch_;
  WindowEventPump pump_;
  bool open_ = true;
};

}  // namespace quorlin
