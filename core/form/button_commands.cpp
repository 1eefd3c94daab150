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

}  // namespace quorlin
