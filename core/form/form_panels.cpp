/*
 * Builds the windowless panels from the form: its four start panels, the tolerance box's start
 * text and the picker's start colour.
 */
#include "core/form/form_panels.h"

namespace quorlin {

FormPanels::FormPanels(const MainForm& form)
    : panels_{*CreateFormPanel(form, "画板1"), *CreateFormPanel(form, "画板2"), *CreateFormPanel(form, "画板3"),
              *CreateFormPanel(form, "画板4")},
      tolerance_(FindControl(form, "编辑框容错率")->text),
      key_(form.initial_key_colour) {}

}  // namespace quorlin
