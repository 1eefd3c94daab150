/*
 * Maps a clicked control's form name to what it does and runs that action, through the window or
 * the front-end's services. Fixed names are checked first, then the save table, then the link
 * table.
 */
#include "core/form/button_commands.h"

namespace quorlin {

std::optional<ButtonAction> ButtonActionFor(std::string_view name) {
  if (name == "按钮1") return ButtonAction{ButtonCommand::kComposite};
  if (name == "按钮2") return ButtonAction{ButtonCommand::kReblend};
  if (name == "颜色选择器1") return ButtonAction{ButtonCommand::kChooseColour};
  for (const SaveButton& save : kSaveButtons)
    if (name == save.button) return ButtonAction{ButtonCommand::kSave, &save};
  for (const LinkButton& link : kLinkButtons)
    if (name == link.button) return ButtonAction{ButtonCommand::kOpenLink, nullptr, &link};
  return std::nullopt;
}

void RunButtonAction(const ButtonAction& action, CompositeWindow& window, ButtonServices& services) {
  switch (action.command) {
    case ButtonCommand::kComposite: return RunCompositeCommand(window);
    case ButtonCommand::kReblend: return RunReblendCommand(window);
    case ButtonCommand::kChooseColour: return services.ChooseKeyColour();
    // Whatever the save comes to is shown to the user as a notice.
    case ButtonCommand::kSave: return services.ShowSaveNotice(RunSaveCommand(window, *action.save));
    // Only kOpenLink actions carry a non-null link.
    case ButtonCommand::kOpenLink: return services.OpenLink(action.link->link);
  }
}

}  // namespace quorlin
