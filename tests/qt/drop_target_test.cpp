/*
 * Tests for DropTarget, which binds to one widget, accepts drags that carry only local file URLs,
 * and emits FilesDropped with the paths as one string. The fixture registers a slot on a widget
 * and records each emitted string in drops_. The tests send synthetic drags through Drag, or raw
 * enter and drop events, and read the DragOutcome. They cover the path format, which content is
 * refused, how keys and offered actions choose the effect, and the rules for binding and revoking.
 */
#include "frontends/qt/drop_target.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/qt/synthetic_drag.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using testing::Drag;
using testing::DragOutcome;
using testing::FileList;
using testing::kAllActions;
using testing::TempFolder;

// A panel-sized widget with a slot bound to it that records every drop.
class DropTargetTest : public ::testing::Test {
 protected:
  DropTargetTest() {
    panel_.resize(112, 104);
    // Every test starts with the panel bound, so any drop the slot accepts is appended to drops_
    // through the lambda below.
    EXPECT_TRUE(slot_.Register(&panel_));
    QObject::connect(&slot_, &DropTarget::FilesDropped, [this](const std::string& text) { drops_.push_back(text); });
  }

  // Declared before slot_, so slot_ is destroyed first, while the widget it is bound to still
  // exists.
  QWidget panel_;
  DropTarget slot_;
  std::vector<std::string> drops_;
};

TEST_F(DropTargetTest, AFileListIsCopiedAndReportedOnce) {
  // A lone path with non-ASCII characters and a space arrives unchanged and with no line ending.
  const auto data = FileList({"/home/user/图片/场景 1.jpg"});
  const DragOutcome outcome = Drag(panel_, *data, Qt::NoModifier);
  EXPECT_TRUE(outcome.move_accepted);
  EXPECT_EQ(outcome.move_action, Qt::CopyAction);
  EXPECT_TRUE(outcome.drop_accepted);
  EXPECT_THAT(drops_, ElementsAre("/home/user/图片/场景 1.jpg"));
}

// The name reaches the handler as the file system's bytes, also when they
// are no valid UTF-8 and would not survive a detour through QString.
TEST_F(DropTargetTest, KeepsTheBytesOfNamesThatAreNoUtf8) {
  const auto data = FileList({"/tmp/caf\xE9.bmp"});
  Drag(panel_, *data, Qt::NoModifier);
  EXPECT_THAT(drops_, ElementsAre("/tmp/caf\xE9.bmp"));
}

// Unlike the single-file case, each path here, the last included, gets a trailing CRLF, and both
// arrive in one emitted string.
TEST_F(DropTargetTest, SeveralFilesMakeOneEventWithEveryPathEndedByCrLf) {
  const auto data = FileList({"/a.bmp", "/b.png"});
  Drag(panel_, *data, Qt::NoModifier);
  EXPECT_THAT(drops_, ElementsAre("/a.bmp\r\n/b.png\r\n"));
}

TEST_F(DropTargetTest, RefusesWhatIsNoListOfLocalFiles) {
  std::vector<std::pair<std::string, std::unique_ptr<QMimeData>>> cases;
  auto text = std::make_unique<QMimeData>();
  text->setText("/home/user/picture.bmp");
  cases.emplace_back("text", std::move(text));
  auto html = std::make_unique<QMimeData>();
  html->setHtml("<img src=\"file:///home/user/picture.bmp\">");
  cases.emplace_back("html", std::move(html));
  auto web = std::make_unique<QMimeData>();
  web->setUrls({QUrl("https://example.com/picture.jpg")});
  cases.emplace_back("web link", std::move(web));
  auto mixed = std::make_unique<QMimeData>();
  mixed->setUrls({QUrl::fromLocalFile("/tmp/a.bmp"), QUrl("https://example.com/b.jpg")});
  // One web link among local files is enough to refuse the whole list.
  cases.emplace_back("file and web link", std::move(mixed));
  auto remote = std::make_unique<QMimeData>();
  // A file URL with a host names no local file, so it is refused as well.
  remote->setUrls({QUrl("file://another-machine.example/tmp/a.bmp")});
  cases.emplace_back("file on another machine", std::move(remote));

  // Each case must be refused while moving and again at the drop; drops_ must stay empty across
  // all of them.
  for (const auto& [name, data] : cases) {
    const DragOutcome outcome = Drag(panel_, *data, Qt::NoModifier);
    EXPECT_FALSE(outcome.move_accepted) << name;
    EXPECT_FALSE(outcome.drop_accepted) << name;
  }
  EXPECT_TRUE(drops_.empty());
}

TEST_F(DropTargetTest, TheKeysAndTheOfferedActionsChooseTheEffect) {
  // The drop itself reports copy to the source, or nothing when copy is not
  // offered: a source told "move" may delete the original.
  struct Case {
    const char* name;
    Qt::KeyboardModifiers keys;
    Qt::DropActions offered;
    Qt::DropAction expected;  // IgnoreAction: refused
    Qt::DropAction reported;  // the drop's action, as the source learns it
  };
  // For example, Shift with all actions offered shows a move during the drag, but the drop reports
  // copy. With no keys and only move or link offered, the drag shows move and the drop reports
  // nothing.
  const Case cases[] = {
      {"no keys", Qt::NoModifier, kAllActions, Qt::CopyAction, Qt::CopyAction},
      {"no keys, move or link offered", Qt::NoModifier, Qt::MoveAction | Qt::LinkAction, Qt::MoveAction,
       Qt::IgnoreAction},
      {"no keys, link offered", Qt::NoModifier, Qt::LinkAction, Qt::LinkAction, Qt::IgnoreAction},
      {"Ctrl", Qt::ControlModifier, kAllActions, Qt::CopyAction, Qt::CopyAction},
      {"Ctrl, no copy offered", Qt::ControlModifier, Qt::MoveAction, Qt::IgnoreAction, Qt::IgnoreAction},
      {"Shift", Qt::ShiftModifier, kAllActions, Qt::MoveAction, Qt::CopyAction},
      {"Shift, no move offered", Qt::ShiftModifier, Qt::CopyAction, Qt::IgnoreAction, Qt::IgnoreAction},
      {"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier, kAllActions, Qt::IgnoreAction, Qt::IgnoreAction},
  };
  const auto data = FileList({"/a.bmp"});
  for (const Case& c : cases) {
    // Cleared for each case, so the size check counts only this case's drop.
    drops_.clear();
    const DragOutcome outcome = Drag(panel_, *data, c.keys, c.offered);
    if (c.expected == Qt::IgnoreAction) {
      EXPECT_FALSE(outcome.move_accepted) << c.name;
      EXPECT_TRUE(drops_.empty()) << c.name;
    } else {
      EXPECT_TRUE(outcome.move_accepted) << c.name;
      EXPECT_EQ(outcome.move_action, c.expected) << c.name;
      EXPECT_TRUE(outcome.drop_accepted) << c.name;
      EXPECT_EQ(outcome.drop_action, c.reported) << c.name;
      EXPECT_EQ(drops_.size(), 1u) << c.name;
    }
  }
}

// Keys held when the drag enters must not lock the drop out: releasing
// them over the panel makes it possible again.
TEST_F(DropTargetTest, ReleasingCtrlShiftOverThePanelAllowsTheDrop) {
  const auto data = FileList({"/a.bmp"});
  // Ctrl+Shift is held as the drag enters and no keys during the move and drop, so the refusal at
  // entry must not stick.
  const DragOutcome outcome =
      Drag(panel_, *data, Qt::NoModifier, kAllActions, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(outcome.move_accepted);
  EXPECT_THAT(drops_, ElementsAre("/a.bmp"));
}

TEST_F(DropTargetTest, CtrlShiftHeldAtTheDropRefusesIt) {
  const auto data = FileList({"/a.bmp"});
  // The drop follows the enter with no move event in between, so only the drop's own Ctrl+Shift
  // can refuse it.
  QDragEnterEvent enter(QPoint(5, 5), kAllActions, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&panel_, &enter);
  QDropEvent drop(QPoint(5, 5), kAllActions, data.get(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(&panel_, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_TRUE(drops_.empty());
}

// A slot binds one widget and a widget takes one slot. A refused call leaves the binding, and the
// other widget's acceptDrops, as they were.
TEST_F(DropTargetTest, ASecondRegistrationIsRefused) {
  QWidget other;
  EXPECT_FALSE(slot_.Register(&other));  // already bound
  EXPECT_EQ(slot_.bound_window(), &panel_);
  EXPECT_FALSE(other.acceptDrops());

  DropTarget second;
  EXPECT_FALSE(second.Register(&panel_));  // the panel has its slot
  // Null is refused, and the failed attempts leave the slot free to bind another widget.
  EXPECT_FALSE(second.Register(nullptr));
  EXPECT_TRUE(second.Register(&other));
}

TEST_F(DropTargetTest, AfterRevokeThePanelTakesNoDrops) {
  // Revoke clears the binding and turns off acceptDrops on the widget.
  slot_.Revoke();
  EXPECT_EQ(slot_.bound_window(), nullptr);
  EXPECT_FALSE(panel_.acceptDrops());
  const auto data = FileList({"/a.bmp"});
  EXPECT_FALSE(Drag(panel_, *data, Qt::NoModifier).move_accepted);
  EXPECT_TRUE(drops_.empty());

  slot_.Revoke();  // unbound: nothing happens
  // Binding the same widget again after a revoke makes it take drops once more.
  EXPECT_TRUE(slot_.Register(&panel_));
  EXPECT_TRUE(Drag(panel_, *data, Qt::NoModifier).drop_accepted);
  EXPECT_EQ(drops_.size(), 1u);
}

// 画板3 and 画板4 have no slot.
TEST(DropTarget, APanelWithoutASlotRefusesFiles) {
  // A plain widget with no slot refuses the same file list that a bound panel accepts.
  QWidget mask_panel;
  const auto data = FileList({"/a.bmp"});
  EXPECT_FALSE(Drag(mask_panel, *data, Qt::NoModifier).move_accepted);
}

}  // namespace
}  // namespace quorlin
