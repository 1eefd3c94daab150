#include "frontends/qt/save_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorlin {
namespace {

// What the open box looked like, read while it is showing.
struct SeenBox {
  bool found = false;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  QMessageBox::StandardButtons standard_buttons;
  Qt::WindowModality modality = Qt::NonModal;
  bool has_parent = true;
};

// Shows the notice and, from inside the box's own event loop, reads the box
// and presses its button.
SeenBox ShowAndClose(const SaveNotice& notice) {
  SeenBox seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      // Not the active modal widget: close whatever box is open so the
      // test fails instead of waiting forever.
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<QMessageBox*>(widget)) other->done(0);
      return;
    }
    seen.found = true;
    seen.text = box->text();
    seen.title = box->windowTitle();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.standard_buttons = box->standardButtons();
    seen.modality = box->windowModality();
    seen.has_parent = box->parentWidget() != nullptr;
    box->button(QMessageBox::Ok)->click();
  });
  ShowSaveNotice(notice);
  return seen;
}

TEST(ShowSaveNotice, ShowsAnApplicationModalBoxWithOneOkButton) {
  struct Case {
    SaveNotice notice;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {{"已经写出", "岚舟老师提醒您", SaveNotice::Icon::kNone}, QMessageBox::NoIcon},
      {{"写出失败：3.jpg\n文件只读，未被替换", "岚舟老师提醒您", SaveNotice::Icon::kWarning}, QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    const SeenBox seen = ShowAndClose(c.notice);
    ASSERT_TRUE(seen.found) << c.notice.text;
    EXPECT_EQ(seen.text.toStdString(), c.notice.text);
    EXPECT_EQ(seen.title.toStdString(), "岚舟老师提醒您");
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.standard_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_FALSE(seen.has_parent);
  }
}

}  // namespace
}  // namespace quorlin
