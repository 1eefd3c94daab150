#pragma once

#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "core/engine/composite_commands.h"
#include "core/panel/draw_panel.h"
#include "frontends/qt/event_pump.h"
#include "core/form/main_form.h"
#include "core/form/source_picture.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorlin {

class ColorPicker;
class DropTarget;
class PanelWidget;

// The tool's one window: four picture panels, the key colour and tolerance,
// the two compositing buttons, four save buttons and four link buttons, all
// as the form places them. It is also what the compositing commands see of
// the window.
class MainWindow : public QWidget, public CompositeWindow {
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
  DrawPanel& draw_panel(PanelId panel) const;
  DropTarget* drop_slot(int number) const { return number == 1 ? drop_slot1_ : drop_slot2_; }
  QLineEdit* tolerance_edit() const { return tolerance_edit_; }
  ColorPicker* colour_picker() const { return colour_picker_; }
  // The picture file 画板1 (kBase) or 画板2 (kOverlay) was given, which a
  // full-size export composites.
  const SourcePicture& source_picture(PanelId panel) const { return *sources_[IndexOf(panel)]; }

  // CompositeWindow:
  ByteArray TakeSnapshot(PanelId panel) override;
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override;
  std::int32_t PanelWidth(PanelId panel) override;
  std::int32_t PanelHeight(PanelId panel) override;
  std::string ToleranceText() override;
  ColorValue KeyColour() override;
  void ProcessPendingEvents() override;
  bool IsOpen() override { return open_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls(const MainForm& form);
  void CreatePanel(const MainForm& form, const ControlSpec& row);
  void SetUpFocusOrder(const MainForm& form);
  void ConnectHandlers();
  void AddExportMenus();
  static int IndexOf(PanelId panel) { return static_cast<int>(panel); }
  // The window's created and about-to-be-destroyed events.
  void OnCreated();
  void OnAboutToBeDestroyed();

  int outer_width_;
  int outer_height_;
  std::map<std::string, QWidget*> controls_;
  std::array<PanelWidget*, 4> panels_{};
  // The pictures 画板1 and 画板2 were given, kept for the full-size export.
  std::array<std::optional<SourcePicture>, 2> sources_;
  QLineEdit* tolerance_edit_ = nullptr;
  ColorPicker* colour_picker_ = nullptr;
  // 拖放对象1 and 拖放对象2, serving 画板1 and 画板2.
  DropTarget* drop_slot1_ = nullptr;
  DropTarget* drop_slot2_ = nullptr;
  WindowEventPump pump_;
  bool open_ = true;
};

}  // namespace quorlin
