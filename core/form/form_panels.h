#pragma once

#include <array>
#include <string>

#include "core/engine/composite_commands.h"
#include "core/form/main_form.h"

namespace quorlin {

// The form's four picture panels without any window, as the compositing
// commands see them: the start pictures, the edit box's start tolerance and
// the picker's start colour. For tools and tests that run the commands
// without a front-end; nothing is ever dispatched and it never closes.
class FormPanels : public CompositeWindow {
 public:
  // The form must hold its four panels, as ReadMainForm's always does.
  explicit FormPanels(const MainForm& form);

  ByteArray TakeSnapshot(PanelId panel) override { return Panel(panel).TakeSnapshot(); }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override {
    Panel(panel).SetBackgroundPicture(picture);
  }
  std::int32_t PanelWidth(PanelId panel) override { return Panel(panel).Width(); }
  std::int32_t PanelHeight(PanelId panel) override { return Panel(panel).Height(); }
  std::string ToleranceText() override { return tolerance_; }
  ColorValue KeyColour() override { return key_; }
  void ProcessPendingEvents() override {}
  bool IsOpen() override { return true; }

 private:
  DrawPanel& Panel(PanelId panel) { return panels_[static_cast<int>(panel)]; }

  std::array<DrawPanel, 4> panels_;
  std::string tolerance_;
  ColorValue key_;
};

}  // namespace quorlin
