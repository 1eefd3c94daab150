// Screen readers and UI automation find every control by name: the names,
// descriptions and roles are read back through Qt's accessibility
// interfaces, the way an assistive tool reads them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <map>

#include "core/form/accessible_names.h"
#include "frontends/qt/main_window.h"

namespace quorlin {
namespace {

// The window's accessible children by the form names of their widgets.
std::map<std::string, QAccessibleInterface*> AccessibleChildren(QWidget& window) {
  std::map<std::string, QAccessibleInterface*> children;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (child != nullptr && child->object() != nullptr)
      children[child->object()->objectName().toStdString()] = child;
  }
  return children;
}

class MainWindowAccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = std::make_unique<MainWindow>(*form_);
    window_->ShowCentred();
    children_ = AccessibleChildren(*window_);
  }

  QAccessibleInterface* Child(const std::string& name) {
    const auto found = children_.find(name);
    return found == children_.end() ? nullptr : found->second;
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
  std::map<std::string, QAccessibleInterface*> children_;
};

TEST_F(MainWindowAccessibleTest, EveryControlOnScreenHasItsNameAndRole) {
  for (const ControlSpec& control : form_->controls) {
    if (control.kind == ControlKind::kDropTarget) {
      EXPECT_EQ(FindAccessibleControl(control.name), nullptr) << control.name;
      continue;
    }
    const AccessibleControl* entry = FindAccessibleControl(control.name);
    ASSERT_NE(entry, nullptr) << control.name;
    QAccessibleInterface* child = Child(control.name);
    ASSERT_NE(child, nullptr) << control.name;
    EXPECT_EQ(child->text(QAccessible::Name).toStdString(), entry->name) << control.name;
    // The picker describes its colour itself (below).
    if (!entry->description.empty()) {
      EXPECT_EQ(child->text(QAccessible::Description).toStdString(), entry->description) << control.name;
    }
    EXPECT_FALSE(child->state().invisible) << control.name;
  }
}

TEST_F(MainWindowAccessibleTest, NamesAndRolesAsAListenerHearsThem) {
  struct Case {
    const char* control;
    const char* name;
    QAccessible::Role role;
  };
  const Case cases[] = {
      {"画板1", "底图", QAccessible::Graphic},
      {"画板2", "叠加图", QAccessible::Graphic},
      {"画板3", "渐变蒙版", QAccessible::Graphic},
      {"画板4", "合成结果", QAccessible::Graphic},
      {"按钮4", "写出底图", QAccessible::Button},
      {"按钮6", "写出叠加图", QAccessible::Button},
      {"按钮5", "写出渐变蒙版", QAccessible::Button},
      {"按钮3", "写出合成结果", QAccessible::Button},
      {"按钮1", "渐变透明叠加", QAccessible::Button},
      {"按钮2", "渐变透明叠加", QAccessible::Button},
      {"按钮8", "老师QQ", QAccessible::Button},
      {"按钮11", "淘宝查词软件下载", QAccessible::Button},
      {"编辑框容错率", "容差", QAccessible::EditableText},
      {"颜色选择器1", "关键色", QAccessible::ColorChooser},
      {"标签1", "底图", QAccessible::StaticText},
      {"标签5", "容差", QAccessible::StaticText},
      {"标签6", "分隔线", QAccessible::Separator},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* child = Child(c.control);
    ASSERT_NE(child, nullptr) << c.control;
    EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.control;
    EXPECT_EQ(child->role(), c.role) << c.control;
  }
  // The picker tells its colour in words, not in its blue-first hexadecimal.
  EXPECT_EQ(Child("颜色选择器1")->text(QAccessible::Description), "红 0，绿 0，蓝 255");
  // The two buttons with one caption differ in what they say they do.
  EXPECT_NE(Child("按钮1")->text(QAccessible::Description), Child("按钮2")->text(QAccessible::Description));
  // The edit box still offers its text to a screen reader.
  ASSERT_NE(Child("编辑框容错率")->textInterface(), nullptr);
  EXPECT_EQ(Child("编辑框容错率")->textInterface()->text(0, 3), "100");
}

TEST_F(MainWindowAccessibleTest, ButtonsCanBePressedThroughTheirInterface) {
  // A save button keeps Qt's own button interface; pressing it there runs
  // the same handler as a click.
  QAccessibleActionInterface* save = Child("按钮4")->actionInterface();
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The colour picker reports its own role and still presses like a button.
  QAccessibleActionInterface* picker = Child("颜色选择器1")->actionInterface();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Pressed there, it opens the colour dialog as a click does.
  bool dialog_opened = false;
  QTimer::singleShot(0, [&dialog_opened] {
    if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
      dialog_opened = true;
      dialog->reject();
    }
  });
  picker->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(dialog_opened);
}

}  // namespace
}  // namespace quorlin
