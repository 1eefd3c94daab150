#pragma once

#include "core/form/save_panel.h"

namespace quorlin {

// Shows the notice in a message box that has no owner window and blocks the
// whole application until its one OK button is pressed: while it is open,
// clicks on the main window do nothing, though the window still repaints.
// Returns when the box is closed; its answer means nothing.
void ShowSaveNotice(const SaveNotice& notice);

}  // namespace quorlin
