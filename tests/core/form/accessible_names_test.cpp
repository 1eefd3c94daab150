#include "core/form/accessible_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/form/main_form.h"
#include "core/form/save_panel.h"

namespace quorlin {
namespace {

// Both front-ends name their controls from this table, so it must follow
// the form: one entry for each control on screen, none for anything else.
TEST(AccessibleNames, OneEntryForEachControlOnScreen) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  std::set<std::string_view> named;
  for (const AccessibleControl& entry : kAccessibleControls) {
    EXPECT_TRUE(named.insert(entry.control).second) << entry.control << " twice";
    const ControlSpec* control = FindControl(*form, std::string(entry.control));
    ASSERT_NE(control, nullptr) << entry.control;
    EXPECT_NE(control->kind, ControlKind::kDropTarget) << entry.control;
    EXPECT_FALSE(entry.name.empty()) << entry.control;
  }
  for (const ControlSpec& control : form->controls)
    EXPECT_EQ(named.count(control.name), control.kind == ControlKind::kDropTarget ? 0u : 1u) << control.name;
}

TEST(AccessibleNames, SaveButtonsAreNamedByThePanelTheySave) {
  // The panels are named by their labels, and each "写出" by "写出" and the
  // name of the panel it saves.
  for (const SaveButton& save : kSaveButtons) {
    const std::string panel = "画板" + std::to_string(save.panel);
    const AccessibleControl* button = FindAccessibleControl(save.button);
    const AccessibleControl* saved = FindAccessibleControl(panel);
    const AccessibleControl* label = FindAccessibleControl("标签" + std::to_string(save.panel));
    ASSERT_TRUE(button && saved && label) << save.button;
    EXPECT_EQ(saved->name, label->name) << panel;
    EXPECT_EQ(button->name, "写出" + std::string(saved->name)) << save.button;
  }
}

}  // namespace
}  // namespace quorlin
