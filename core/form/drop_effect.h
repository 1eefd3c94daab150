#pragma once

#include <span>
#include <string>

namespace quorlin {

// What a drop would do to the dragged files, as the drag source is told.
enum class DropEffect { kNone, kCopy, kMove, kLink };

// The effects that the drag source allows.
struct AllowedEffects {
  bool copy = false;
  bool move = false;
  bool link = false;
};

// Chooses the effect of a drag over a drop slot. Data that is not a list of
// files is always refused. With no keys held the first allowed of copy,
// move and link is offered; Ctrl alone asks for copy and Shift alone for
// move, each refused when the source does not allow it; Ctrl and Shift
// together refuse the drop (the common desktop meaning, "make a link", is
// not one a picture panel can honour).
DropEffect ChooseDropEffect(bool acceptable, bool ctrl, bool shift, AllowedEffects allowed);

// The effect a drop reports to the drag source as done, once the chosen
// effect has let it happen. The chosen effect still decides the cursor and
// whether the drop is taken; but the panel only reads the file, and a
// source told "move" may delete its original (a file manager finishing a
// move by deleting), so a drop reports copy, or none when the source allows
// no copy, and none for a refused drop.
DropEffect PerformedDropEffect(DropEffect chosen, AllowedEffects allowed);

// The text that FilesDropped carries for the dropped paths, in list order:
// a single path as it is; two or more each followed by "\r\n"; nothing for
// an empty list. The handler reads the text as one file name, so a drop of
// several files names no file and only clears the panel.
std::string JoinDroppedPaths(std::span<const std::string> paths);

}  // namespace quorlin
