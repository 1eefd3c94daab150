/*
 * Tests the main window built from the form ReadMainForm returns: where each control stands and
 * what it says, the start pictures in the four panels, and that 按钮1 gives the same mask and result
 * as calling BuildKeyMask and BlendByMask directly. It also covers how the tolerance text chooses
 * between overlay and base, a press or a close that arrives while a blend runs, and keyboard
 * focus. SetUp makes a new window for each test. Every snapshot is a 112 x 104 BMP: a 54-byte
 * header and then 34944 pixel bytes, 34998 in all.
 */
#include "frontends/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "core/engine/blend.h"
#include "core/engine/key_mask.h"
#include "core/engine/panel_snapshot.h"
#include "frontends/qt/color_picker.h"

namespace quorlin {
namespace {

// 16711680 is 0xFF0000. The colour values in these tests put red in the low byte and blue in the
// high one, so this is blue at 255 with no red or green.
constexpr ColourValue kPureBlue = 16711680;

bool AllPixelBytesAre(const ByteArray& snapshot, std::uint8_t value) {
  // A panel snapshot must be exactly 34998 bytes long, and every byte from 54, just past the
  // header, to the end must equal value.
  return snapshot.length() == 34998 &&
         std::all_of(snapshot.data() + 54, snapshot.data() + snapshot.size(), [&](auto b) { return b == value; });
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = std::make_unique<MainWindow>(*form_);
  }

  ByteArray Snapshot(PanelId panel) { return window_->TakeSnapshot(panel); }
  void Click(const char* name) { window_->button(name)->click(); }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, ControlsStandWhereTheFormPutsThem) {
  ASSERT_EQ(form_->controls.size(), 24u);
  for (const ControlSpec& control : form_->controls) {
    if (control.kind == ControlKind::kDropTarget) continue;
    QWidget* widget = window_->control(control.name);
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->geometry(), QRect(control.left, control.top, control.width, control.height)) << control.name;
    EXPECT_TRUE(window_->rect().contains(widget->geometry())) << control.name;
    if (control.kind == ControlKind::kButton || control.kind == ControlKind::kLabel) {
      const QString text = control.kind == ControlKind::kButton ? qobject_cast<QPushButton*>(widget)->text()
                                                             : qobject_cast<QLabel*>(widget)->text();
      EXPECT_EQ(text.toStdString(), control.text) << control.name;
    }
  }
  EXPECT_EQ(qobject_cast<QLabel*>(window_->control("标签6"))->text(), QString(91, '-'));
  // A save button stands above the label it overlaps.
  EXPECT_EQ(window_->childAt(100, 130), window_->control("按钮4"));
  EXPECT_EQ(window_->tolerance_edit()->text(), "100");
  EXPECT_EQ(window_->KeyColour(), kPureBlue);
  EXPECT_TRUE(window_->windowTitle().startsWith("Quorlin"));
  // With no minimise or maximise button and equal minimum and maximum sizes, the window keeps one
  // fixed size.
  EXPECT_FALSE(window_->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
}

TEST_F(MainWindowTest, StartsWithTheStartPictures) {
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), 0));
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
  // The subject is fitted to 112 x 99 at (0, 2): white above and below, the
  // blue backdrop at its corners.
  const ByteArray overlay = Snapshot(PanelId::kOverlay);
  // The fitted 112 x 99 subject takes rows 2 to 100. Rows 0, 1 and 101 to 103 lie outside it, and
  // each of them is 112 x 3 = 336 bytes of white.
  for (int y : {0, 1, 101, 102, 103}) {
    const std::int64_t row = SnapshotPixelPosition(112, 104, 0, y);
    EXPECT_TRUE(std::all_of(overlay.data() + row - 1, overlay.data() + row - 1 + 336, [](auto b) { return b == 255; }))
        << "row " << y;
  }
  for (auto [x, y] : {std::pair{0, 2}, std::pair{111, 2}, std::pair{0, 100}, std::pair{111, 100}}) {
    const std::int64_t blue = SnapshotPixelPosition(112, 104, x, y);
    EXPECT_GT(overlay.At(blue), 240);
    EXPECT_LT(overlay.At(blue + 1), 15);
    EXPECT_LT(overlay.At(blue + 2), 15);
  }
  // The scene fills the base panel from its top-left corner.
  EXPECT_FALSE(AllPixelBytesAre(Snapshot(PanelId::kBase), 255));
}

TEST_F(MainWindowTest, CompositeOfTheStartPicturesIsTheEnginesResult) {
  const ByteArray base = Snapshot(PanelId::kBase);
  const ByteArray overlay = Snapshot(PanelId::kOverlay);
  // The reference is built from the inputs the window starts with: the tolerance text "100" that
  // the box shows, and the pure blue key.
  const ByteArray mask = BuildKeyMask(overlay, "100", kPureBlue, 112, 104);
  const ByteArray expected = BlendByMask(base, overlay, mask, [] {});

  Click("按钮1");

  EXPECT_EQ(Snapshot(PanelId::kMask), mask);
  EXPECT_EQ(Snapshot(PanelId::kResult), expected);
  // The mask shows the subject's silhouette: both black and white.
  const auto black = std::count(mask.data() + 54, mask.data() + mask.size(), 0);
  // 34944 is the count of pixel bytes, 112 x 104 x 3. A silhouette has to leave between a quarter
  // and three quarters of them black, which is 8736 to 26208.
  EXPECT_GT(black, 34944 / 4);
  EXPECT_LT(black, 34944 * 3 / 4);

  // Blending again through a black-and-white mask changes nothing.
  Click("按钮2");
  EXPECT_EQ(Snapshot(PanelId::kResult), expected);
}

TEST_F(MainWindowTest, ToleranceChoosesOverlayOrBase) {
  struct Case { const char* text; PanelId result_equals; std::uint8_t mask_byte; };
  // Text that reads as no number acts like "0": nothing is keyed, the mask is all 255 and the
  // result is the overlay. "256", in ASCII or in full-width digits, keys every pixel, which gives
  // an all-black mask and the base as the result.
  for (const Case c : {Case{"0", PanelId::kOverlay, 255}, Case{"abc", PanelId::kOverlay, 255},
                       Case{"256", PanelId::kBase, 0}, Case{"２５６", PanelId::kBase, 0}}) {
    window_->tolerance_edit()->setText(QString::fromUtf8(c.text));
    Click("按钮1");
    EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), c.mask_byte)) << c.text;
    EXPECT_EQ(Snapshot(PanelId::kResult), Snapshot(c.result_equals)) << c.text;
  }
}

TEST_F(MainWindowTest, ReblendBeforeAnyCompositeKeepsTheResultWhite) {
  Click("按钮2");
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
}

TEST_F(MainWindowTest, APressDuringTheBlendRunsNestedAndTheFirstPressSetsTheResultLast) {
  bool nested_ran = false;
  window_->tolerance_edit()->setText("0");  // the outer press: all overlay
  // The blend lets queued events run. This zero-delay timer therefore fires inside the outer 按钮1
  // press and starts a second press before the first one has finished.
  QTimer::singleShot(0, window_.get(), [&] {
    window_->tolerance_edit()->setText("256");  // the nested press: all base
    Click("按钮1");
    nested_ran = true;
  });
  Click("按钮1");
  ASSERT_TRUE(nested_ran);
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), 0));          // the nested mask, set later
  EXPECT_EQ(Snapshot(PanelId::kResult), Snapshot(PanelId::kOverlay));  // the outer result, set last
}

TEST_F(MainWindowTest, ClosingDuringTheBlendDropsTheResult) {
  window_->ShowCentred();
  // The close is queued the same way, so it arrives while the blend runs. The result is still all
  // white afterwards, which shows that blend's result was never stored.
  QTimer::singleShot(0, window_.get(), [&] { window_->close(); });
  Click("按钮1");
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
}

TEST_F(MainWindowTest, TabWrapsAroundTheFocusOrderAndEscCloses) {
  window_->ShowCentred();
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), window_->button("按钮1"));

  std::vector<std::string> visited;
  // Twelve Tabs from 按钮1 visit the rest of the form's focus order and then wrap back to 按钮1. That
  // only matches if the order holds twelve names and starts at 按钮1.
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  std::vector<std::string> expected(form_->focus_order.begin() + 1, form_->focus_order.end());
  expected.push_back("按钮1");
  EXPECT_EQ(visited, expected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  // Backtab from 按钮1 wraps the other way, to 按钮11, the last name in the order.
  EXPECT_EQ(QApplication::focusWidget(), window_->button("按钮11"));

  window_->tolerance_edit()->setFocus();
  // Esc closes the window even while the tolerance box, an editor, holds the focus.
  QTest::keyClick(window_->tolerance_edit(), Qt::Key_Escape);
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
}  // namespace quorlin
