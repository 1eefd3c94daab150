#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/composite_commands.h"
#include "core/form/full_size_export.h"
#include "core/form/main_form.h"
#include "core/form/source_picture.h"
#include "core/panel/draw_panel.h"

namespace quorlin {

// The panel a form name stands for: 画板1 to 画板4. None for any other name.
std::optional<PanelId> PanelIdOf(std::string_view name);
// The form name of a panel.
std::string_view PanelName(PanelId panel);

// What both windows hold beneath their controls: the form's four picture
// panels, the picture file each drop panel was given (or its start
// picture), and the compositing commands' view of them. A front-end shows
// the panels and supplies only what its controls hold: the tolerance box's
// text, the picker's colour, its event pump and whether it is still open.
class FormWindow : public CompositeWindow {
 public:
  DrawPanel& draw_panel(PanelId panel) { return panels_[Index(panel)]; }
  const DrawPanel& draw_panel(PanelId panel) const { return panels_[Index(panel)]; }
  // The picture file 画板1 (kBase) or 画板2 (kOverlay) was given.
  const SourcePicture& source_picture(PanelId panel) const;

  // The FilesDropped handler of the drop slot serving `panel` (kBase or
  // kOverlay): the panel shows the dropped file's picture, and keeps the
  // file for a full-size export.
  void DropFiles(PanelId panel, const std::string& dropped_text);

  // What a full-size export reads, copied now so nothing the user does
  // meanwhile can reach it.
  ExportInputs CurrentExportInputs();

  // CompositeWindow, for the panels; the tolerance is read from the box's
  // UTF-8 text in GBK, as the engine reads it.
  ByteArray TakeSnapshot(PanelId panel) final { return draw_panel(panel).TakeSnapshot(); }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) final {
    draw_panel(panel).SetBackgroundPicture(picture);
  }
  std::int32_t PanelWidth(PanelId panel) final { return draw_panel(panel).Width(); }
  std::int32_t PanelHeight(PanelId panel) final { return draw_panel(panel).Height(); }
  std::string ToleranceText() final;

 protected:
  // The form must hold its four panels, as ReadMainForm's always does
  // (std::bad_optional_access otherwise).
  explicit FormWindow(const MainForm& form);
  // The tolerance edit box's text as the interface holds it, in UTF-8.
  virtual std::string ToleranceTextUtf8() = 0;

 private:
  static int Index(PanelId panel) { return static_cast<int>(panel); }
  SourcePicture& kept(PanelId panel) { return sources_[panel == PanelId::kBase ? 0 : 1]; }

  std::array<DrawPanel, 4> panels_;
  std::array<SourcePicture, 2> sources_;
};

// The same without any window, as tools and tests run the commands: the
// start pictures, the edit box's start tolerance and the picker's start
// colour. Nothing is ever dispatched and it never closes.
class FormPanels : public FormWindow {
 public:
  explicit FormPanels(const MainForm& form);

  ColourValue KeyColour() override { return key_; }
  void ProcessPendingEvents() override {}
  bool IsOpen() override { return true; }

 protected:
  std::string ToleranceTextUtf8() override { return tolerance_; }

 private:
  std::string tolerance_;
  ColourValue key_;
};

}  // namespace quorlin
