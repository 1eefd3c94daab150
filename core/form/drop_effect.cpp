/*
 * Chooses drag-and-drop effects from the keys held and the effects the source allows. It also
 * joins dropped paths into one text.
 */
#include "core/form/drop_effect.h"

namespace quorlin {

DropEffect ChooseDropEffect(bool acceptable, bool ctrl, bool shift, AllowedEffects allowed) {
  if (!acceptable) return DropEffect::kNone;
  // Ctrl and Shift together ask for no effect.
  if (ctrl && shift) return DropEffect::kNone;
  if (ctrl) return allowed.copy ? DropEffect::kCopy : DropEffect::kNone;
  if (shift) return allowed.move ? DropEffect::kMove : DropEffect::kNone;
  // With no key held, copy is preferred, then move, then link.
  if (allowed.copy) return DropEffect::kCopy;
  if (allowed.move) return DropEffect::kMove;
  if (allowed.link) return DropEffect::kLink;
  return DropEffect::kNone;
}

DropEffect PerformedDropEffect(DropEffect chosen, AllowedEffects allowed) {
  // Anything chosen is carried out as a copy, so a chosen kMove with copy allowed gives kCopy.
  if (chosen == DropEffect::kNone || !allowed.copy) return DropEffect::kNone;
  return DropEffect::kCopy;
}

std::string JoinDroppedPaths(std::span<const std::string> paths) {
  // One path comes back bare; several each end with CRLF, so "a", "b" gives "a\r\nb\r\n".
  if (paths.size() == 1) return paths.front();
  std::string text;
  for (const std::string& path : paths) {
    text += path;
    text += "\r\n";
  }
  return text;
}

}  // namespace quorlin
