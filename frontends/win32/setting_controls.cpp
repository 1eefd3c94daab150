/*
 * Builds the key's settings as a column of child controls and keeps them in step with the settings
 * object. Create walks the core's settings table once, making each row's label, control and, for
 * numbers, arrows, then adds tooltips, sets enabling and hooks the colour button. The owner
 * forwards its WM_COMMAND and WM_NOTIFY here; a change notification makes Read copy the control's
 * value into values_, refresh enabling when the setting decides other rows, and call on_change.
 * Name needs the colour button that Create makes, and AddBeneath calls must come before Layout and
 * TabOrder to be counted.
 */
#include "frontends/win32/setting_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "core/form/accessible_names.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/control_accessible.h"
#include "frontends/win32/runtime_error_box.h"
#include "frontends/win32/wide_text.h"
#include "frontends/win32/window_class.h"

namespace quorlin {
namespace {

// The rows at 96 dpi.
constexpr int kRowGap = 6;
constexpr int kLabelHeight = 16;
constexpr int kEditHeight = 22;
constexpr int kCheckHeight = 20;
// Layout places the arrows just past the box's right edge; rejoining them to the box then pulls
// them inside it.
constexpr int kArrowsWidth = 18;
// The part of a combo box's height that its open list takes.
constexpr int kComboListHeight = 120;

// Allocates one more than the length for the terminator, then trims to what was copied: "12" gives
// length 2, a buffer of 3 and a result of 2 characters; a length of 0 gives an empty text.
std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return WideToUtf8(text);
}

// A check box's third state, if it ever had one, counts as off.
bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The notification a setting's control sends when the user changes it.
int ChangeCode(SettingKind kind) {
  // The colour button never reaches this: OnCommand handles its handle before comparing any code.
  switch (kind) {
    case SettingKind::kChoice:
      return CBN_SELCHANGE;
    case SettingKind::kSwitch:
      return BN_CLICKED;
    case SettingKind::kText:
    case SettingKind::kNumber:
      return EN_CHANGE;
    case SettingKind::kColour:
      break;  // the button tells its colour itself, once chosen
  }
  return -1;
}

// How a screen reader announces a setting's control.
std::optional<AccessibleRole> RoleOf(SettingKind kind) {
  // No role for combo boxes and check boxes; their own class already announces them.
  switch (kind) {
    case SettingKind::kColour:
      return AccessibleRole::kColourChooser;
    case SettingKind::kText:
    case SettingKind::kNumber:
      return AccessibleRole::kEditableText;
    case SettingKind::kChoice:
    case SettingKind::kSwitch:
      break;
  }
  return std::nullopt;
}

// A row's height at 96 dpi, and what a combo box adds for its open list.
int RowHeight(SettingKind kind) {
  // Combo, text and number rows share the edit height; the combo's open list is added separately
  // in Layout.
  switch (kind) {
    case SettingKind::kColour:
      return SettingControls::kButtonHeight;
    case SettingKind::kSwitch:
      return kCheckHeight;
    case SettingKind::kChoice:
    case SettingKind::kText:
    case SettingKind::kNumber:
      break;
  }
  return kEditHeight;
}

}  // namespace

// Only a reference is kept, so `values` must outlive the column.
SettingControls::SettingControls(PreviewSettings& values) : values_(values) {}

// Clears the colour button's callback first, because it captures this and the button is destroyed
// only after this body ends.
SettingControls::~SettingControls() {
  // The tooltip goes with the window that owns it.
  if (key_colour_ != nullptr) key_colour_->set_on_change(nullptr);
}

// Every child starts visible at a zero size; Layout gives it its place. Create must set parent_
// first.
HWND SettingControls::NewChild(const wchar_t* window_class, std::string_view text, DWORD style,
                               DWORD ex_style) const {
  return CreateWindowExW(ex_style, window_class, Utf8ToWide(std::string(text)).c_str(), WS_CHILD | WS_VISIBLE | style,
                         0, 0, 0, 0, parent_, nullptr, ThisModule(), nullptr);
}

// A failure returns at once; the children already made stay in `parent` and go when it is
// destroyed.
bool SettingControls::Create(HWND parent, int colour_id) {
  parent_ = parent;
  for (const SettingProperty& property : kPreviewSettings) {
    Row& row = controls_[IndexOf(property.setting)];
    // A check box shows its label as its own text, so it gets no separate static.
    if (property.kind != SettingKind::kSwitch) {
      row.label = NewChild(WC_STATICW, property.label, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE);
      if (row.label == nullptr) return false;
    }
    if (!NewControl(property, colour_id)) return false;
  }
  // With no tooltip window the controls simply have no hints; creation still succeeds.
  AddTooltips();
  EnableForKeyer();
  // Told from here on: the controls' first values are the start's.
  key_colour_->set_on_change([this](ColourValue colour) {
    // accessible_ is null until Name runs, so a colour chosen before then updates no description.
    if (accessible_ != nullptr) accessible_->Describe(key_colour_->hwnd(), AccessibleColourDescription(colour));
    Read(PropertyOf(PreviewSetting::kKeyColour));
  });
  return true;
}

bool SettingControls::NewControl(const SettingProperty& property, int colour_id) {
  Row& row = controls_[IndexOf(property.setting)];
  const int value = values_.value(property.setting);
  switch (property.kind) {
    case SettingKind::kColour:
      key_colour_ = std::make_unique<ColourButton>(value);
      if (!key_colour_->Create(parent_, colour_id, RECT{0, 0, 0, 0})) return false;
      row.control = key_colour_->hwnd();
      break;
    case SettingKind::kChoice:
      row.control = NewChild(WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
      for (const SettingChoice& choice : property.choices) {
        const std::wstring text = Utf8ToWide(std::string(choice.text));
        SendMessageW(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      // The stored value is an index into the choices in table order: 2 selects the third text
      // added.
      SendMessageW(row.control, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
      break;
    case SettingKind::kText:
      row.control = NewChild(WC_EDITW, values_.text(property.setting), WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                             WS_EX_CLIENTEDGE);
      break;
    case SettingKind::kSwitch:
      row.control = NewChild(WC_BUTTONW, property.label, WS_TABSTOP | BS_AUTOCHECKBOX);
      SendMessageW(row.control, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case SettingKind::kNumber:
      // Digits only: the arrows and the typing give whole numbers in range.
      row.control = NewChild(WC_EDITW, std::to_string(value), WS_TABSTOP | ES_LEFT | ES_NUMBER | ES_AUTOHSCROLL,
                             WS_EX_CLIENTEDGE);
      // The arrows join the box's right edge, one control as on Windows.
      row.arrows = NewChild(UPDOWN_CLASSW, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
      if (row.control == nullptr || row.arrows == nullptr) return false;
      // With UDS_SETBUDDYINT the arrows write their position into the edit as text, so Read always
      // takes a number from the edit, whether it was typed or clicked.
      SendMessageW(row.arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.control), 0);
      SendMessageW(row.arrows, UDM_SETRANGE32, static_cast<WPARAM>(property.range.low),
                   static_cast<LPARAM>(property.range.high));
      SendMessageW(row.arrows, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
      break;
  }
  // The colour row already holds the button's handle, so this is true there; for choices, texts
  // and switches it is the only check that creation worked.
  return row.control != nullptr;
}

// One tooltip window, owned by the parent, serves every control; TTF_IDISHWND makes each tool's id
// the control's handle, and TTF_SUBCLASS lets the tooltip see the mouse over it without
// forwarding.
void SettingControls::AddTooltips() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent_, nullptr, ThisModule(),
                             nullptr);
  if (tooltip_ == nullptr) return;
  for (const SettingProperty& property : kPreviewSettings) {
    // The tooltip keeps a copy of the text.
    std::wstring text = Utf8ToWide(std::string(property.tooltip));
    const Row& row = controls_[IndexOf(property.setting)];
    // Label, control and arrows share one text; the null entries, such as a switch's label or a
    // non-number's arrows, are skipped.
    for (HWND hwnd : {row.label, row.control, row.arrows}) {
      if (hwnd == nullptr) continue;
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = parent_;
      tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
      tool.lpszText = text.data();
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

// A linear search over the rows; labels never match, and the arrows report their number's kind.
std::optional<SettingKind> SettingControls::KindOf(HWND hwnd) const {
  if (hwnd == nullptr) return std::nullopt;
  for (const SettingProperty& property : kPreviewSettings) {
    const Row& row = controls_[IndexOf(property.setting)];
    if (hwnd == row.control || hwnd == row.arrows) return property.kind;
  }
  return std::nullopt;
}

// BM_SETCHECK sends no BN_CLICKED, so Read is called here to store the value and tell the owner; a
// setting that is not a switch is ignored.
void SettingControls::SetSwitch(PreviewSetting setting, bool on) {
  const SettingProperty& property = PropertyOf(setting);
  if (property.kind != SettingKind::kSwitch) return;
  SendMessageW(control(setting), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  Read(property);
}

// One button per setting; a second call replaces the first.
void SettingControls::AddBeneath(PreviewSetting setting, HWND hwnd) { beneath_[IndexOf(setting)] = hwnd; }

// With a button beneath the first of two settings, the order is first control, button, second
// control; labels and arrows are left out.
std::vector<HWND> SettingControls::TabOrder() const {
  std::vector<HWND> order;
  for (const SettingProperty& property : kPreviewSettings) {
    order.push_back(control(property.setting));
    if (const HWND added = beneath_[IndexOf(property.setting)]) order.push_back(added);
  }
  return order;
}

// Keeps the pointer so later colour changes can refresh the button's description.
void SettingControls::Name(ControlAccessible& accessible) {
  accessible_ = &accessible;
  for (const SettingProperty& property : kPreviewSettings)
    accessible.Name(control(property.setting), property.label, RoleOf(property.kind));
  accessible.Describe(key_colour_->hwnd(), AccessibleColourDescription(values_.value(PreviewSetting::kKeyColour)));
}

// Returns the top of the next free row, trailing gap included. At 96 dpi, a number row starting at
// 0 has its label at 0 to 16, the box at 18 with height 22, and the next row at 18 + 22 + 6 = 46.
int SettingControls::Layout(const DpiScale& scale, int left, int top, int width) const {
  // Sizes are clamped at zero, so a narrow window gives empty controls rather than negative sizes.
  const auto place = [](HWND hwnd, int x, int y, int w, int h) {
    SetWindowPos(hwnd, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // A label stands above its control. A number's arrows take their width
  // from the box's right edge: joined to it again, they place themselves
  // there and narrow the box, as one control.
  const auto row = [&](const Row& made, int height, int extra) {
    // A control its window has hidden takes no room.
    if ((GetWindowLongW(made.control, GWL_STYLE) & WS_VISIBLE) == 0) return;
    if (made.label != nullptr) {
      place(made.label, left, top, width, scale.Scale(kLabelHeight));
      top += scale.Scale(kLabelHeight) + scale.Scale(2);
    }
    place(made.control, left, top, width, height + extra);
    if (made.arrows != nullptr) {
      place(made.arrows, left + width, top, scale.Scale(kArrowsWidth), height);
      SendMessageW(made.arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made.control), 0);
    }
    top += height + scale.Scale(kRowGap);
  };
  for (const SettingProperty& property : kPreviewSettings) {
    // A combo box's height covers its open list, so only choices get the extra.
    const int extra = property.kind == SettingKind::kChoice ? scale.Scale(kComboListHeight) : 0;
    row(controls_[IndexOf(property.setting)], scale.Scale(RowHeight(property.kind)), extra);
    // An added button gets a bare row: no label, no arrows, the push button's height.
    if (const HWND added = beneath_[IndexOf(property.setting)])
      row({nullptr, added, nullptr}, scale.Scale(kButtonHeight), 0);
  }
  return top;
}

// Any code from a column control returns true, even one that changes nothing, so the owner does
// not handle it again. A run-time error raised while choosing a colour is reported by RunHandler,
// which ends the program.
bool SettingControls::OnCommand(HWND control, int code) {
  if (key_colour_ != nullptr && control == key_colour_->hwnd()) {
    if (code == BN_CLICKED) RunHandler([this] { key_colour_->Choose(); });
    return true;
  }
  for (const SettingProperty& property : kPreviewSettings) {
    if (control != this->control(property.setting)) continue;
    if (code == ChangeCode(property.kind)) Read(property);
    return true;
  }
  return false;
}

// Only the colour button's custom draw is answered; every other notification is left to the owner.
std::optional<LRESULT> SettingControls::OnNotify(const NMHDR& header) {
  if (key_colour_ == nullptr || header.hwndFrom != key_colour_->hwnd() || header.code != NM_CUSTOMDRAW)
    return std::nullopt;
  return key_colour_->OnCustomDraw(reinterpret_cast<const NMCUSTOMDRAW&>(header));
}

void SettingControls::Read(const SettingProperty& property) {
  const PreviewSetting setting = property.setting;
  const HWND made = control(setting);
  switch (property.kind) {
    case SettingKind::kColour:
      values_.set_value(setting, key_colour_->colour_value());
      break;
    case SettingKind::kChoice:
      values_.set_value(setting, static_cast<int>(SendMessageW(made, CB_GETCURSEL, 0, 0)));
      break;
    case SettingKind::kText:
      values_.set_text(setting, TextOf(made));
      break;
    case SettingKind::kSwitch:
      values_.set_value(setting, Checked(made) ? 1 : 0);
      break;
    case SettingKind::kNumber:
      values_.set_value(setting, NumberFromText(TextOf(made), property.range));
      break;
  }
  // Enabling is refreshed before on_change, so the owner sees the column as it now stands.
  if (DecidesOtherControls(setting)) EnableForKeyer();
  if (on_change) on_change(setting);
}

// A row's label, control and arrows are enabled or disabled together; buttons added beneath are
// never touched.
void SettingControls::EnableForKeyer() const {
  for (const SettingProperty& property : kPreviewSettings) {
    const Row& row = controls_[IndexOf(property.setting)];
    const BOOL enable = values_.Enables(property.setting) ? TRUE : FALSE;
    for (HWND hwnd : {row.label, row.control, row.arrows})
      if (hwnd != nullptr) EnableWindow(hwnd, enable);
  }
}

}  // namespace quorlin
