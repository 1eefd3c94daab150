// The main window with files: pictures dropped onto its panels, panels saved
// with its "写出" buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/engine/panel_snapshot.h"
#include "frontends/qt/main_window.h"
#include "tests/qt/synthetic_drag.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::Drag;
using testing::FileList;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Repeats one colour for each of the width x height pixels as a red, green, blue triple and wraps
// the triples in a panel snapshot. For example, 20 x 10 gives 200 triples, which is 600 bytes of
// colour.
std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return MakePanelSnapshot(width, height, rgb).bytes();
}

// Red, green, blue of one pixel of a 112 x 104 snapshot.
std::array<int, 3> PixelAt(const ByteArray& snapshot, int x, int y) {
  // The position returned is that of the pixel's blue byte. Green and red follow it, because a BMP
  // stores each pixel blue first, so the three bytes are read backwards into red, green, blue.
  const std::int64_t blue = SnapshotPixelPosition(112, 104, x, y);
  return {snapshot.At(blue + 2), snapshot.At(blue + 1), snapshot.At(blue)};
}

// Each test starts with a new window and records the base panel as it first stands, so a check can
// tell a dropped picture from the start picture. The two BMP files are written into a fresh
// folder.
class MainWindowFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(*ReadMainForm());
    start_base_ = window_->TakeSnapshot(PanelId::kBase);
    WriteFile(folder_.File("红色.bmp"), SolidBmp(20, 10, 250, 0, 0));
    WriteFile(folder_.File("green.bmp"), SolidBmp(5, 5, 0, 200, 0));
  }

  // Drops the paths on the named control as a file list and reports only whether the drop was
  // accepted. The panel's content has to be read separately.
  bool DropOn(const char* panel, const std::vector<std::string>& paths,
              Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const auto data = FileList(paths);
    return Drag(*window_->control(panel), *data, keys).drop_accepted;
  }

  ByteArray Base() { return window_->TakeSnapshot(PanelId::kBase); }

  TempFolder folder_;
  std::unique_ptr<MainWindow> window_;
  ByteArray start_base_;
};

TEST_F(MainWindowFilesTest, ADroppedPictureShowsFromTheTopLeftOverTheStartPicture) {
  ASSERT_TRUE(DropOn("画板1", {folder_.File("红色.bmp")}));
  const ByteArray base = Base();
  // The 20 x 10 red picture covers x from 0 to 19 and y from 0 to 9. That makes (20, 0) and (0,
  // 10) the first pixels beside it, and both must still show the start picture.
  EXPECT_EQ(PixelAt(base, 0, 0), (std::array{250, 0, 0}));
  EXPECT_EQ(PixelAt(base, 19, 9), (std::array{250, 0, 0}));
  EXPECT_EQ(PixelAt(base, 20, 0), PixelAt(start_base_, 20, 0));
  EXPECT_EQ(PixelAt(base, 0, 10), PixelAt(start_base_, 0, 10));

  // A second drop replaces the first picture.
  ASSERT_TRUE(DropOn("画板1", {folder_.File("green.bmp")}));
  const ByteArray replaced = Base();
  EXPECT_EQ(PixelAt(replaced, 0, 0), (std::array{0, 200, 0}));
  // The 5 x 5 green picture does not reach (19, 9). Seeing the start picture there shows the red
  // picture was removed, not just drawn over.
  EXPECT_EQ(PixelAt(replaced, 19, 9), PixelAt(start_base_, 19, 9));

  // The overlay panel takes drops the same way.
  ASSERT_TRUE(DropOn("画板2", {folder_.File("红色.bmp")}));
  EXPECT_EQ(PixelAt(window_->TakeSnapshot(PanelId::kOverlay), 0, 0), (std::array{250, 0, 0}));
}

TEST_F(MainWindowFilesTest, WhatHoldsNoPictureLeavesThePanelCleared) {
  WriteFile(folder_.File("notes.txt"), testing::Bytes("not a picture at all"));
  WriteFile(folder_.File("empty.bmp"), std::vector<std::uint8_t>{});
  ::mkdir(folder_.File("folder.bmp").c_str(), 0755);
  const std::vector<std::vector<std::string>> drops = {
      {folder_.File("notes.txt")},
      {folder_.File("empty.bmp")},
      {folder_.File("folder.bmp")},
      {folder_.File("missing.bmp")},
      {folder_.File("红色.bmp"), folder_.File("green.bmp")},  // two files name no file
  };
  for (const auto& paths : drops) {
    // Each case first puts the red picture on the panel. Matching the start base afterwards then
    // proves the bad drop removed the picture, not that the drop was ignored.
    ASSERT_TRUE(DropOn("画板1", {folder_.File("红色.bmp")}));
    ASSERT_TRUE(DropOn("画板1", paths)) << paths[0];
    EXPECT_EQ(Base(), start_base_) << paths[0];
  }
}

TEST_F(MainWindowFilesTest, RefusedDragsChangeNothing) {
  // Holding Ctrl and Shift together makes the panel refuse a file drop it would otherwise accept.
  EXPECT_FALSE(DropOn("画板1", {folder_.File("红色.bmp")}, Qt::ControlModifier | Qt::ShiftModifier));
  QMimeData text;
  text.setText(QString::fromStdString(folder_.File("红色.bmp")));
  EXPECT_FALSE(Drag(*window_->control("画板1"), text, Qt::NoModifier).drop_accepted);
  EXPECT_FALSE(DropOn("画板3", {folder_.File("红色.bmp")}));
  EXPECT_FALSE(DropOn("画板4", {folder_.File("红色.bmp")}));
  // The tolerance box takes neither text nor a file list that, as file
  // managers offer it, carries the path as text too.
  const auto files_with_text = FileList({folder_.File("红色.bmp")});
  files_with_text->setText(text.text());
  EXPECT_FALSE(Drag(*window_->tolerance_edit(), text, Qt::NoModifier).drop_accepted);
  EXPECT_FALSE(Drag(*window_->tolerance_edit(), *files_with_text, Qt::NoModifier).drop_accepted);
  EXPECT_EQ(window_->tolerance_edit()->text(), "100");
  EXPECT_EQ(Base(), start_base_);
  // Bytes 54 to 34997 are the mask's pixels after its 54-byte BMP header, 112 x 104 x 3 = 34944
  // bytes, and all of them must still be black.
  EXPECT_TRUE(std::all_of(window_->TakeSnapshot(PanelId::kMask).data() + 54,
                          window_->TakeSnapshot(PanelId::kMask).data() + 34998, [](auto b) { return b == 0; }));
}

TEST_F(MainWindowFilesTest, AFifoDropReturnsAtOnce) {
  const std::string fifo = folder_.File("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DropOn("画板1", {fifo}));
  // Opening a FIFO for reading blocks until a writer opens it, and none does here. The two-second
  // bound checks that the drop does not wait for one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Base(), start_base_);
}

// The save buttons write into the working folder; each test saves into a
// fresh one and answers the box that follows.
class MainWindowSaveTest : public MainWindowFilesTest {
 protected:
  void SetUp() override {
    MainWindowFilesTest::SetUp();
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_folder_ = here;
    // The saves use relative file names, as the reads below show, so the process moves into the
    // test's folder. TearDown moves back so the tests that follow start where they did.
    ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous_folder_.c_str()), 0); }

  struct Box {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool parentless = false;
  };

  // Clicks the button and presses OK on the box it shows.
  Box ClickAndAnswer(const char* button) {
    Box seen;
    // click() returns only after the box has closed, so this zero-delay timer has to fire from
    // inside the box's own event loop, while the box is the active modal widget. That is why seen
    // is filled in before click() returns.
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = {box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
              box->parentWidget() == nullptr};
      box->button(QMessageBox::Ok)->click();
    });
    window_->button(button)->click();
    return seen;
  }

  std::string previous_folder_;
};

TEST_F(MainWindowSaveTest, EachButtonSavesItsPanelsSnapshot) {
  // 4.jpg already holds 50000 bytes. The size check below therefore shows that the save replaces
  // the whole file and does not just write over its start.
  WriteFile("4.jpg", std::vector<std::uint8_t>(50000, 7));  // longer than a snapshot
  struct Case { const char* button; PanelId panel; const char* file; };
  for (const Case c : {Case{"按钮4", PanelId::kBase, "1.jpg"}, Case{"按钮6", PanelId::kOverlay, "2.jpg"},
                       Case{"按钮5", PanelId::kMask, "3.jpg"}, Case{"按钮3", PanelId::kResult, "4.jpg"}}) {
    const Box box = ClickAndAnswer(c.button);
    EXPECT_EQ(box.text, "已经写出");
    EXPECT_EQ(box.title, "岚舟老师提醒您");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(box.parentless);
    const std::vector<std::uint8_t> saved = ReadFile(c.file);
    EXPECT_EQ(saved, window_->TakeSnapshot(c.panel).bytes()) << c.file;
    // 34998 bytes is the 54-byte header plus 112 x 104 pixels of three bytes each. The file opens
    // with "BM" like any BMP, even though its name ends in .jpg.
    ASSERT_EQ(saved.size(), 34998u);
    EXPECT_EQ(saved[0], 'B');
    EXPECT_EQ(saved[1], 'M');
  }
}

TEST_F(MainWindowSaveTest, AReadOnlyFileStaysAndTheBoxSaysSo) {
  WriteFile("3.jpg", testing::Bytes("an earlier mask"));
  // Mode 0444 makes the earlier file read-only, so the save to 3.jpg fails and the file must keep
  // its old bytes.
  ASSERT_EQ(::chmod("3.jpg", 0444), 0);
  const Box box = ClickAndAnswer("按钮5");
  // rfind with a start of 0 can only match at the very beginning, so this checks that the text
  // starts with 写出失败.
  EXPECT_EQ(box.text.rfind("写出失败", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("3.jpg"), std::string::npos) << box.text;
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.title, "岚舟老师提醒您");
  EXPECT_EQ(ReadFile("3.jpg"), testing::Bytes("an earlier mask"));
}

}  // namespace
}  // namespace quorlin
