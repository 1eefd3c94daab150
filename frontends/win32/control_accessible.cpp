// The annotation service's class and property identifiers are defined in
// this file, so initguid.h comes before anything that declares them.
#include <initguid.h>

#include "frontends/win32/control_accessible.h"

#include "frontends/win32/wide_text.h"

namespace quorlin {
namespace {

// The nearest role the system has: it has no colour chooser, and the
// picker is a button that opens the colour dialog.
LONG SystemRole(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::kStaticText: return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::kSeparator: return ROLE_SYSTEM_SEPARATOR;
    case AccessibleRole::kEditableText: return ROLE_SYSTEM_TEXT;
    case AccessibleRole::kColourChooser: return ROLE_SYSTEM_BUTTONDROPDOWN;
    case AccessibleRole::kPicture: return ROLE_SYSTEM_GRAPHIC;
  }
  return ROLE_SYSTEM_CLIENT;
}

std::wstring Wide(std::string_view text) { return Utf8ToWide(std::string(text)); }

}  // namespace

ControlAccessible::ControlAccessible() {
  IAccPropServices* services = nullptr;
  // Without the service (a system that lacks it) the controls keep the
  // names the system gives them.
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 reinterpret_cast<void**>(&services))))
    services_ = ComPtr<IAccPropServices>::Adopt(services);
}

void ControlAccessible::Name(HWND hwnd, std::string_view control) {
  const AccessibleControl* entry = FindAccessibleControl(control);
  if (entry == nullptr || hwnd == nullptr) return;
  Name(hwnd, entry->name, entry->role);
  if (!entry->description.empty()) Describe(hwnd, std::string(entry->description));
}

void ControlAccessible::Name(HWND hwnd, std::string_view name, std::optional<AccessibleRole> role) {
  if (hwnd == nullptr) return;
  if (role == AccessibleRole::kPicture) SetWindowTextW(hwnd, Wide(name).c_str());
  if (!services_) return;
  services_->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, Wide(name).c_str());
  if (!role) return;
  VARIANT system_role;
  VariantInit(&system_role);
  system_role.vt = VT_I4;
  system_role.lVal = SystemRole(*role);
  services_->SetHwndProp(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, system_role);
}

void ControlAccessible::Describe(HWND hwnd, const std::string& description) {
  if (!services_ || hwnd == nullptr) return;
  services_->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, Wide(description).c_str());
}

void ControlAccessible::Clear(HWND hwnd) {
  if (!services_ || hwnd == nullptr) return;
  const MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_ROLE, PROPID_ACC_DESCRIPTION};
  services_->ClearHwndProps(hwnd, OBJID_CLIENT, CHILDID_SELF, properties, 3);
}

}  // namespace quorlin
