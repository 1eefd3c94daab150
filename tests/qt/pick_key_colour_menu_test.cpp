// Right-clicking the subject and choosing "取此处颜色为关键色" makes the
// colour of that pixel, as the overlay panel shows it, the key colour.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "core/engine/panel_snapshot.h"
#include "core/form/accessible_names.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/pick_key_colour_menu.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/panel_widget.h"

namespace quorlin {
namespace {

constexpr ColourValue kPureBlue = 16711680;

// Whether a panel's context menu opened, and what it offered.
struct SeenMenu {
  bool opened = false;
  QStringList entries;
};

class KeyColourPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = std::make_unique<MainWindow>(*form_);
    window_->ShowCentred();
  }

  // Right-clicks the panel at `point` as the mouse would, and either chooses
  // the menu's first entry or dismisses the menu.
  SeenMenu RightClick(const char* panel, QPoint point, bool choose) {
    SeenMenu seen;
    // A timer of this call's own: when no menu opens it must not fire later
    // with `seen` gone.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&seen, choose] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      seen.opened = true;
      for (const QAction* action : menu->actions()) seen.entries << action->text();
      if (choose && !menu->actions().isEmpty()) menu->actions().first()->trigger();
      menu->close();
    });
    timer.start(0);
    QWidget* widget = window_->control(panel);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
    return seen;
  }

  // The pixel's colour value read from the panel's snapshot, the form the
  // engine sees, rather than from the buffer the pick reads.
  ColourValue SnapshotColour(int x, int y) {
    const ByteArray snapshot = window_->TakeSnapshot(PanelId::kOverlay);
    const std::int64_t blue = SnapshotPixelPosition(112, 104, x, y);
    return snapshot.At(blue + 2) | snapshot.At(blue + 1) << 8 | snapshot.At(blue) << 16;
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(KeyColourPickTest, PicksTheBackdropAndTheSubjectOfTheStartPicture) {
  // The backdrop's corner: pure blue in the picture, and still exactly pure
  // blue as the panel shows it, so the pick keys the start picture as is.
  const ColourValue backdrop = SnapshotColour(0, 2);
  const SeenMenu seen = RightClick("画板2", {0, 2}, true);
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.entries, QStringList{"取此处颜色为关键色"});
  EXPECT_EQ(window_->KeyColour(), backdrop);
  EXPECT_EQ(backdrop, ColourValue{16711680});
  EXPECT_EQ(window_->colour_picker()->toolTip(), "#0000FF");

  // The subject's middle, in whatever colour it has there.
  const ColourValue subject = SnapshotColour(56, 52);
  ASSERT_NE(subject, backdrop);
  RightClick("画板2", {56, 52}, true);
  EXPECT_EQ(window_->KeyColour(), subject);
  // The picker shows it as after a choice in the dialog, and tells it to a
  // screen reader.
  EXPECT_EQ(window_->colour_picker()->toolTip(), QString::fromStdString(ColourHexText(subject)));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window_->colour_picker())->text(QAccessible::Description),
            QString::fromStdString(AccessibleColourDescription(subject)));
}

TEST_F(KeyColourPickTest, DismissedMenuOrAPointOutsideLeavesTheColour) {
  EXPECT_TRUE(RightClick("画板2", {56, 52}, false).opened);
  EXPECT_EQ(window_->KeyColour(), kPureBlue);

  auto* pick = window_->panel_widget("画板2")->findChild<PickKeyColourMenu*>();
  ASSERT_NE(pick, nullptr);
  for (QPoint outside : {QPoint(-1, 0), QPoint(112, 50), QPoint(50, 104)}) pick->PickAt(outside);
  EXPECT_EQ(window_->KeyColour(), kPureBlue);
}

TEST_F(KeyColourPickTest, OnlyTheOverlayPanelOffersIt) {
  EXPECT_FALSE(RightClick("画板1", {56, 52}, true).opened);
  EXPECT_EQ(window_->KeyColour(), kPureBlue);
}

}  // namespace
}  // namespace quorlin
