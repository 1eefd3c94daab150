#pragma once

#include <windows.h>

#include <oleacc.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/form/accessible_names.h"

#include "frontends/win32/com_ptr.h"

namespace quorlin {

// Names the window's controls for screen readers from the form's table
// (core/form/accessible_names.h). The system's own accessible objects of
// buttons, labels and the edit box stay; the system's annotation service
// only overrides their name, role and description, so a "写出" button is
// heard as the panel it saves. The panels, which have no text of their
// own, also carry their name as window text, which is what the system
// reports for a window it knows nothing else about.
class ControlAccessible {
 public:
  ControlAccessible();

  // Names `hwnd` as the form's control `control`; nothing for a control
  // the table does not list.
  void Name(HWND hwnd, std::string_view control);
  // Names a control the form does not list (the preview's) as `name`, with
  // the system's role for `role`, or the control's own role when none.
  // A picture, having no text of its own, carries the name as its text.
  void Name(HWND hwnd, std::string_view name, std::optional<AccessibleRole> role);
  // A description of the control's own (the picker's colour in words).
  void Describe(HWND hwnd, const std::string& description);
  // Takes the annotations off before the window goes.
  void Clear(HWND hwnd);

 private:
  ComPtr<IAccPropServices> services_;
};

}  // namespace quorlin
