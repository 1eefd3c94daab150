#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// The batch window's questions and the system's dialogs it opens.

// A question titled 批量制作主图 whose answers are the two texts given: in
// the system's task dialog where it has one, otherwise in a yes/no box
// whose text says which is which. 1 for the first answer, 2 for the
// second, 0 for cancel (offered when `cancel`).
int AskWithAnswers(HWND owner, const std::string& text, std::string_view first, std::string_view second,
                   bool cancel);

// The system's open dialog: several pictures, or with `folder` one folder;
// the chosen paths in UTF-8, none when cancelled.
std::vector<std::string> ChooseWithDialog(HWND owner, bool folder);

}  // namespace quorlin
