#pragma once

#include <optional>
#include <string_view>

#include "core/form/links.h"
#include "core/form/save_panel.h"

namespace quorlin {

// What clicking each of the form's buttons does, beside the save and link
// tables: both windows look a clicked control's name up here and run what
// it says, so no window keeps a list of its own.
enum class ButtonCommand {
  kComposite,     // 按钮1: RunCompositeCommand
  kReblend,       // 按钮2: RunReblendCommand
  kChooseColour,  // 颜色选择器1: the colour dialog
  kSave,          // a save button: RunSaveCommand with `save`
  kOpenLink,      // a link button: opens `link`
};

struct ButtonAction {
  ButtonCommand command;
  const SaveButton* save = nullptr;  // kSave only
  const LinkButton* link = nullptr;  // kOpenLink only
};

// None for a name that is no button of the form.
std::optional<ButtonAction> ButtonActionFor(std::string_view control_name);

// What only a front-end can do for a button: its boxes, its colour dialog,
// the desktop's link opener.
class ButtonServices {
 public:
  virtual ~ButtonServices() = default;
  virtual void ShowSaveNotice(const SaveNotice& notice) = 0;
  virtual void ChooseKeyColour() = 0;
  virtual void OpenLink(std::string_view link) = 0;
};

// Runs what a clicked button does: the compositing commands and the save
// through the window, the rest through the front-end's services. The
// front-end runs this inside its run-time error handler.
void RunButtonAction(const ButtonAction& action, CompositeWindow& window, ButtonServices& services);

}  // namespace quorlin
