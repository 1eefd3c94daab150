#pragma once

#include <string>
#include <vector>

namespace quorlin {

// Whether a file's name ends in one of the extensions of the pictures
// Quorlin reads (.bmp, .jpg, .jpeg, .png, .ico, .cur, .gif, .pcx, in any
// case).
bool HasPictureExtension(const std::string& path);

// The files a batch takes from what the user dropped or chose (UTF-8
// paths): a file stays as it is, whatever its name, so that one that is no
// picture fails in its own row with the reason; a folder gives the picture
// files directly inside it (by extension, in name order; its subfolders
// and other files are left out). A path that no longer exists stays too
// and fails in its row.
std::vector<std::string> BatchInputs(const std::vector<std::string>& dropped);

}  // namespace quorlin
