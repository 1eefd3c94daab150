/*
 * Maps form names to panel ids and builds the window base. It holds four panels from the form and
 * two kept source pictures. Index 0 serves kBase and index 1 serves every other panel. Drops pass
 * through LoadDroppedPicture into the matching kept picture. An export copies both kept pictures,
 * the key colour and the tolerance in GBK.
 */
#include "core/form/form_window.h"

#include "core/form/load_dropped_picture.h"
#include "core/text/gbk_text.h"

namespace quorlin {
namespace {

// PanelIdOf casts an index to PanelId and PanelName indexes back, so this order must follow
// PanelId's enumerators.
constexpr std::array<std::string_view, 4> kPanelNames = {"画板1", "画板2", "画板3", "画板4"};

DrawPanel FormPanel(const MainForm& form, PanelId panel) {
  // Throws std::bad_optional_access when the form has no panel of that name.
  return CreateFormPanel(form, std::string(PanelName(panel))).value();
}

}  // namespace

std::optional<PanelId> PanelIdOf(std::string_view name) {
  for (std::size_t index = 0; index < kPanelNames.size(); ++index)
    if (kPanelNames[index] == name) return static_cast<PanelId>(index);
  return std::nullopt;
}

std::string_view PanelName(PanelId panel) { return kPanelNames[static_cast<std::size_t>(panel)]; }

FormWindow::FormWindow(const MainForm& form)
    : panels_{FormPanel(form, PanelId::kBase), FormPanel(form, PanelId::kOverlay), FormPanel(form, PanelId::kMask),
              FormPanel(form, PanelId::kResult)},
      // The drop panels start out keeping their start pictures.
      sources_{SourcePicture(FormStartPicture(form, "画板1")), SourcePicture(FormStartPicture(form, "画板2"))} {}

// Any panel other than kBase reads the second entry, which holds 画板2's picture.
const SourcePicture& FormWindow::source_picture(PanelId panel) const {
  return sources_[panel == PanelId::kBase ? 0 : 1];
}

void FormWindow::DropFiles(PanelId panel, const std::string& dropped_text) {
  LoadDroppedPicture(draw_panel(panel), dropped_text, kept(panel));
}

ExportInputs FormWindow::CurrentExportInputs() {
  // The kept pictures go into value members, so the inputs stay unchanged by later drops.
  return ExportInputs{sources_[0], sources_[1], KeyColour(), ToleranceText()};
}

// The front-end gives UTF-8 and the engine reads GBK.
std::string FormWindow::ToleranceText() { return GbkFromUtf8(ToleranceTextUtf8()); }

FormPanels::FormPanels(const MainForm& form)
    : FormWindow(form), tolerance_(FindControl(form, "编辑框容错率")->text), key_(form.initial_key_colour) {}

}  // namespace quorlin
