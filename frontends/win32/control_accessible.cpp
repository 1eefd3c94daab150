// The annotation service's class and property identifiers are defined in
// this file, so initguid.h comes before anything that declares them.
#include <initguid.h>

#include "frontends/win32/control_accessible.h"

#include "core/form/accessible_names.h"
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
  if (entry->role == AccessibleRole::kPicture) SetWindowTextW(hwnd, Wide(entry->name).c_str());
  if (!services_) return;
  services_->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, Wide(entry->name).c_str());
  VARIANT role;
  VariantInit(&role);
  role.vt = VT_I4;
  role.lVal = SystemRole(entry->role);
  services_->SetHwndProp(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, role);
  if (!entry->description.empty()) Describe(hwnd, std::string(entry->description));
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
