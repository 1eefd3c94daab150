#include "core/form/load_dropped_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/engine/panel_snapshot.h"
#include "frontends/qt/drop_target.h"
#include "core/panel/draw_panel.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::Bytes;
using testing::TempFolder;
using testing::WriteFile;

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

constexpr Rgb kStartColour{10, 20, 200};
constexpr Rgb kRed{250, 0, 0};
constexpr Rgb kGreen{0, 240, 0};

// A one-colour BMP file image of the given size.
ByteArray SolidBmp(int width, int height, Rgb colour) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  return MakePanelSnapshot(width, height, rgb);
}

// 画板1 as the window sets it up: a 112 x 104 panel whose background
// picture is the start picture, with a drop slot bound to its widget that
// loads every drop into it.
class DroppedPictureTest : public ::testing::Test {
 protected:
  DroppedPictureTest() : panel_(112, 104, 0xFFFFFF, BackgroundMode::kTopLeft, SolidBmp(112, 104, kStartColour)) {
    widget_.resize(112, 104);
    slot_.Register(&widget_);
    QObject::connect(&slot_, &DropTarget::FilesDropped,
                     [this](const std::string& text) { LoadDroppedPicture(panel_, text); });
    // Something drawn earlier that every drop must wipe out.
    const ByteArray mark = SolidBmp(112, 104, kGreen);
    const PictureHandle handle = LoadPicture(std::span<const std::uint8_t>(mark.data(), mark.size()));
    panel_.DrawPicture(handle, 0, 0);
    UnloadPicture(handle);
  }

  std::string PictureFile(const std::string& name, int width, int height, Rgb colour) {
    const ByteArray bmp = SolidBmp(width, height, colour);
    WriteFile(folder_.File(name), bmp.bytes());
    return folder_.File(name);
  }

  void Drop(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget_, &enter);
    QDropEvent drop(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget_, &drop);
    ASSERT_TRUE(drop.isAccepted());
  }

  Rgb At(int x, int y) const {
    const auto content = panel_.content();
    const std::size_t at = (static_cast<std::size_t>(y) * 112 + static_cast<std::size_t>(x)) * 3;
    return {content[at], content[at + 1], content[at + 2]};
  }

  // Whether the panel shows only its start picture, nothing drawn on it.
  bool ShowsOnlyTheStartPicture() const {
    for (int y = 0; y < 104; ++y)
      for (int x = 0; x < 112; ++x)
        if (At(x, y) != kStartColour) return false;
    return true;
  }

  TempFolder folder_;
  DrawPanel panel_;
  QWidget widget_;
  DropTarget slot_;
};

TEST_F(DroppedPictureTest, APictureShowsFromTheTopLeftOverTheStartPicture) {
  Drop({PictureFile("场景.bmp", 20, 10, kRed)});
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(19, 9), kRed);
  EXPECT_EQ(At(20, 0), kStartColour);  // beside it, the start picture
  EXPECT_EQ(At(0, 10), kStartColour);
  EXPECT_EQ(At(111, 103), kStartColour);
}

TEST_F(DroppedPictureTest, ASecondDropReplacesTheFirst) {
  Drop({PictureFile("first.bmp", 20, 10, kRed)});
  Drop({PictureFile("second.bmp", 5, 5, kGreen)});
  EXPECT_EQ(At(0, 0), kGreen);
  EXPECT_EQ(At(4, 4), kGreen);
  EXPECT_EQ(At(5, 0), kStartColour);
  EXPECT_EQ(At(19, 9), kStartColour);
}

TEST_F(DroppedPictureTest, WhatIsNoPictureLeavesThePanelCleared) {
  WriteFile(folder_.File("notes.txt"), Bytes("not a picture at all"));
  WriteFile(folder_.File("empty.bmp"), std::vector<std::uint8_t>{});
  std::filesystem::create_directory(folder_.File("folder.bmp"));
  const std::string picture = PictureFile("a.bmp", 20, 10, kRed);
  const std::vector<std::vector<std::string>> cases = {
      {folder_.File("notes.txt")},
      {folder_.File("empty.bmp")},
      {folder_.File("folder.bmp")},
      {folder_.File("vanished.bmp")},
      {picture, picture},  // two files name no file
  };
  for (const auto& paths : cases) {
    Drop({picture});
    ASSERT_EQ(At(0, 0), kRed);
    Drop(paths);
    EXPECT_TRUE(ShowsOnlyTheStartPicture()) << paths.front() << " (" << paths.size() << " paths)";
  }
}

// A FIFO without a writer would block a plain open() for reading; the drop
// must come back at once with the panel cleared. Should it block, the
// watchdog opens the FIFO itself to release it, and the test fails instead
// of hanging.
TEST_F(DroppedPictureTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = folder_.File("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::promise<void> dropped;
  std::atomic<bool> watchdog_fired = false;
  std::thread watchdog([&, done = dropped.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
    watchdog_fired = true;
    ::close(::open(fifo.c_str(), O_RDWR));
  });
  Drop({fifo});
  dropped.set_value();
  watchdog.join();
  EXPECT_FALSE(watchdog_fired) << "the drop waited for a writer";
  EXPECT_TRUE(ShowsOnlyTheStartPicture());
}

}  // namespace
}  // namespace quorlin
