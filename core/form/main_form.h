#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/engine/conversions.h"
#include "core/panel/draw_panel.h"

namespace quorlin {

enum class ControlKind { kButton, kLabel, kEditBox, kColorPicker, kDrawPanel, kDropTarget };

// One control of the main window as the form stores it. Places are in the
// client area; drop slots have no place.
struct ControlSpec {
  ControlKind kind;
  const char* name;
  int left, top, width, height;
  const char* text;
};

// A picture panel's display settings.
struct PanelSpec {
  const char* name;
  ColourValue background_colour;
  BackgroundMode mode;
  std::span<const std::uint8_t> start_picture;  // empty: none
};

// The main window's fixed description: everything about the window that is
// not behaviour. Nothing in it is configurable.
struct MainForm {
  std::string caption;
  // The outer size on a typical frame, and the client area that holds every
  // control inside it.
  int outer_width, outer_height;
  int client_width, client_height;
  // Controls in the form's order, which is also the stacking order (first
  // on top); they are created from the last to the first.
  std::vector<ControlSpec> controls;
  std::vector<PanelSpec> panels;
  // Tab goes forward through this list, Shift+Tab backward, both wrapping.
  std::vector<std::string> focus_order;
  ColourValue initial_key_colour;
  std::span<const std::uint8_t> icon_png;
};

// The title of the dialog in which the colour picker lets the user choose
// the key colour.
inline constexpr char kKeyColourDialogTitle[] = "选择关键色";

// Reads the form compiled into the program; none when its data is damaged
// (a missing start picture or icon), which the program cannot start without.
std::optional<MainForm> ReadMainForm();

const ControlSpec* FindControl(const MainForm& form, const std::string& name);

// The picture panel `name` as the form describes it: its size, background
// and start picture. None when the form has no such panel.
std::optional<DrawPanel> CreateFormPanel(const MainForm& form, const std::string& name);

// The start picture the form stores for the named panel; empty for a panel
// without one, or a name that is no panel.
std::span<const std::uint8_t> FormStartPicture(const MainForm& form, const std::string& name);

}  // namespace quorlin
