#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/engine/byte_array.h"
#include "core/engine/composite_commands.h"

namespace quorlin {

// One of the four "写出" buttons: which panel it saves, to which file in the
// working directory. The files hold the panel snapshot (a BMP file image),
// whatever their names say.
struct SaveButton {
  std::string_view button;  // the control's name in the form
  int panel;                // 1 to 4: 画板1 to 画板4
  std::string_view file_name;
};

inline constexpr std::array<SaveButton, 4> kSaveButtons = {{
    {"按钮4", 1, "1.jpg"},
    {"按钮6", 2, "2.jpg"},
    {"按钮5", 3, "3.jpg"},
    {"按钮3", 4, "4.jpg"},
}};

inline constexpr char kSaveBoxTitle[] = "岚舟老师提醒您";
inline constexpr char kSavedText[] = "已经写出";
inline constexpr char kSaveFailedText[] = "写出失败";

// What the box after a save shows. A plain notice when the file was
// written; a warning that names the file and the reason when it was not.
struct SaveNotice {
  enum class Icon { kNone, kWarning };
  std::string text;
  std::string title;
  Icon icon = Icon::kNone;
};

// Where the "写出" buttons put their files. A program run from its own
// folder (a build tree, the unzipped Windows folder) saves beside itself, as
// it always has. An installed program lives in a system folder that is not
// the user's to write and whose files no package removes, so it saves into
// the user's pictures folder instead, in a "Quorlin" folder of its own.
//
// A program counts as installed when it sits in the bin folder of an
// installation prefix that holds its documentation, share/doc/quorlin
// (which cmake --install and the Debian package both put there); a build
// tree and the Windows folder have none. `pictures_folder` is the user's
// pictures folder as the front-end knows it ($XDG_PICTURES_DIR from
// user-dirs.dirs); when it is empty the program saves beside itself.
// Returns the folder to save into, or empty for the working directory (which
// the front-ends set to the program's folder).
std::string ChooseSaveFolder(const std::string& program_folder, const std::string& pictures_folder);

// Sets the folder RunSaveCommand saves into (empty: the working directory);
// it is made when a save finds it missing. Set once at start, before the
// window takes clicks.
void SetSaveFolder(std::string folder);

// The save command after the snapshot was taken: writes the snapshot's bytes
// unchanged to `file_name` in the save folder (SetSaveFolder; by default the
// working directory, the program's folder) and says what the box must show. An empty snapshot
// is not written, so it cannot wipe out an earlier save; that is reported
// as a failure like any other.
SaveNotice SavePanel(const ByteArray& snapshot, const std::string& file_name);

// The click of a "写出" button up to its box: takes the panel's snapshot,
// saves it and releases it before the caller shows the notice, so no
// snapshot is held while the box's own message loop runs.
// The file goes into the folder SetSaveFolder gave, under its table name;
// the box names the file by that name alone, as it always has.
SaveNotice RunSaveCommand(CompositeWindow& window, const SaveButton& save);

}  // namespace quorlin
