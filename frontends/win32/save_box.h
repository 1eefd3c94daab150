#pragma once

#include "core/form/save_panel.h"

namespace quorlin {

// The box after a save: no owner window, one OK button, task modal so the
// main window takes no clicks until it is closed; a warning icon when the
// file was not written.
void ShowSaveNotice(const SaveNotice& notice);

}  // namespace quorlin
