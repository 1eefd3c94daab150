// The batch window for main pictures, driven through its controls: photos
// added with a bad one among them, run, and the files compared byte for
// byte with quorlin-cli's; results that exist already asked about once;
// closing while it runs asked first; the preview of the selected photo;
// and the entry in the main window's menus that opens it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

#include "core/batch/batch_window_texts.h"
#include "core/form/main_form.h"
#include "core/picture/decoder.h"
#include "frontends/qt/batch_window.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/preview_canvas.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Each test gets a fresh window and two temporary folders of its own: photos_ holds the inputs and
// out_ the results, which the window writes into out_/主图. The window is given keying_, so a key
// colour picked in it shows up here as well.
class BatchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window gets the session's keying, a callback that returns a picture built from no bytes
    // at all, the output folder and no parent widget.
    window_ = new BatchWindow(keying_, [] { return SourcePicture(std::span<const std::uint8_t>()); },
                              out_.File("主图"), nullptr);
    // The end-of-run summary and any notices are collected in lists rather than shown, so each
    // test can count and read them after a run.
    window_->show_end = [this](const QString& text) { ends_ << text; };
    window_->show_notice = [this](const QString& text) { notices_ << text; };
    window_->show();
    // A small canvas keeps the runs quick.
    window_->preset()->setCurrentIndex(0);  // square-800
    // These values and the preset must match the later quorlin-cli command, which passes --preset
    // square-800 --canvas 240x240, or the byte comparison fails.
    window_->canvas_width()->setValue(240);
    window_->canvas_height()->setValue(240);
  }
  // QPointer turns null if the window has already been destroyed, and deleting null does nothing,
  // so a test may close the window without deleting it twice.
  void TearDown() override { delete window_.data(); }

  // The product part sits in the middle third across and the middle half down. For the default 320
  // x 240 that is x 106, y 60, 106 wide and 120 tall.
  std::string Photo(const std::string& name, int width = 320, int height = 240) {
    const std::string path = photos_.File(name);
    WriteFile(path, testing::GreenScreenPhoto(width, height, PicturePart{width / 3, height / 4, width / 3, height / 2}));
    return path;
  }

  // The spy is made before the click so that a RunEnded sent during the click is still caught. The
  // function returns false only if no end arrives within a minute.
  bool RunToEnd() {
    QSignalSpy ended(window_.data(), &BatchWindow::RunEnded);
    window_->start_button()->click();
    // A run of quick rows may have ended within the click.
    return !ended.isEmpty() || ended.wait(60000);
  }

  PreviewSettings keying_;
  TempFolder photos_;
  TempFolder out_;
  QPointer<BatchWindow> window_;
  QStringList ends_;
  QStringList notices_;
};

// Rows with a failure still count towards progress and the summary, and the files that succeed
// must be identical to the command-line tool's.
TEST_F(BatchWindowTest, RunsEveryRowAndWritesWhatQuorlinCliWrites) {
  const std::vector<std::string> good = {Photo("杯子.jpg"), Photo("b.jpg", 400, 300)};
  WriteFile(photos_.File("坏.jpg"), testing::Bytes("no picture"));
  std::filesystem::create_directory(photos_.path() / "more");
  WriteFile(photos_.File("more/c.jpg"), testing::GreenScreenPhoto(300, 300, PicturePart{80, 60, 120, 160}));
  WriteFile(photos_.File("more/readme.txt"), testing::Bytes("left out"));

  // The folder adds only its picture, so readme.txt makes no row. That gives four rows, with c.jpg
  // last and shown by its file name alone.
  window_->AddPaths({good[0], photos_.File("坏.jpg"), good[1], photos_.File("more")});
  ASSERT_EQ(window_->list()->topLevelItemCount(), 4);
  EXPECT_EQ(window_->StateTextOf(0), "等待");
  EXPECT_EQ(window_->list()->topLevelItem(3)->text(1), "c.jpg");
  // The thumbnails come in with each photo's size.
  QSignalSpy loaded(window_.data(), &BatchWindow::RowLoaded);
  while (loaded.count() < 4) ASSERT_TRUE(loaded.wait(10000));
  // Row 2 is b.jpg, made at 400 x 300, and its size shows once its thumbnail has loaded.
  EXPECT_EQ(window_->list()->topLevelItem(2)->text(2), "400 × 300");
  EXPECT_EQ(window_->list()->topLevelItem(1)->text(2), "—") << "no size for what is no picture";
  EXPECT_FALSE(window_->list()->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(window_->start_button()->isDefault());

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(window_->StateTextOf(0), "完成");
  EXPECT_TRUE(window_->StateTextOf(1).startsWith("失败：")) << window_->StateTextOf(1).toStdString();
  EXPECT_EQ(window_->StateTextOf(3), "完成");
  ASSERT_EQ(ends_.size(), 1);
  EXPECT_TRUE(ends_[0].contains("已写出 3 张主图")) << ends_[0].toStdString();
  EXPECT_TRUE(ends_[0].contains("失败 1 张"));
  // Progress counts all four rows, the failed one included.
  EXPECT_EQ(window_->progress()->value(), 4);
  EXPECT_TRUE(window_->start_button()->isEnabled());

  // quorlin-cli with the same preset and canvas makes the same files.
  const std::string cli = out_.File("cli");
  // Every path is wrapped in single quotes for the shell. The tool names its results -main.jpg
  // while the window uses -主图.jpg, so the names differ but the bytes must not.
  const std::string command = std::string(QUORLIN_CLI) + " -q --preset square-800 --canvas 240x240 -o '" + cli +
                              "/' '" + good[0] + "' '" + good[1] + "' '" + photos_.File("more/c.jpg") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"杯子", "b", "c"}) {
    const std::vector<std::uint8_t> mine = ReadFile(out_.File(std::string("主图/") + name + "-主图.jpg"));
    EXPECT_FALSE(mine.empty()) << name;
    EXPECT_TRUE(mine == ReadFile(cli + "/" + name + "-main.jpg")) << name;
  }
}

TEST_F(BatchWindowTest, AsksOnceAboutExistingResultsAndDoesWhatTheAnswerSays) {
  const std::string a = Photo("a.jpg");
  const std::string b = Photo("b.jpg");
  std::filesystem::create_directories(out_.path() / "主图");
  // This one file already in the output folder is the single existing result the question should
  // count.
  WriteFile(out_.File("主图/a-主图.jpg"), testing::Bytes("earlier"));
  window_->AddPaths({a, b});

  std::vector<std::size_t> asked;
  // The window passes the number of results that already exist. Returning no choice cancels, so no
  // run starts.
  window_->ask_existing = [&asked](std::size_t existing) -> std::optional<ExistingFiles> {
    asked.push_back(existing);
    return std::nullopt;  // cancelled
  };
  window_->start_button()->click();
  EXPECT_FALSE(window_->running());
  EXPECT_EQ(asked, std::vector<std::size_t>{1});

  // With skip chosen, row 0 is skipped and its earlier file keeps its bytes, while row 1 is still
  // written.
  window_->ask_existing = [](std::size_t) { return std::optional(ExistingFiles::kSkip); };
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(window_->StateTextOf(0).toStdString(), BatchStateText(BatchState::kSkipped));
  EXPECT_EQ(window_->StateTextOf(1), "完成");
  EXPECT_EQ(ReadFile(out_.File("主图/a-主图.jpg")), testing::Bytes("earlier"));

  // Told to replace in the settings, nothing is asked and the old file goes.
  window_->existing()->setCurrentIndex(static_cast<int>(ExistingFiles::kReplace));
  asked.clear();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(window_->StateTextOf(0), "完成");
  // Replacing writes a real picture over the placeholder text.
  EXPECT_TRUE(DecodePicture(ReadFile(out_.File("主图/a-主图.jpg"))).has_value());
}

TEST_F(BatchWindowTest, ClosingWhileRunningAsksAndStopsWithoutHalfFiles) {
  std::vector<std::string> photos;
  // Twelve photos at 1200 x 900 make a run long enough to still be going when the window is
  // closed.
  for (int i = 0; i < 12; ++i) photos.push_back(Photo("p" + std::to_string(i) + ".jpg", 1200, 900));
  window_->AddPaths(photos);
  int asked = 0;
  bool answer = false;
  window_->ask_close = [&] {
    ++asked;
    return answer;
  };
  window_->start_button()->click();
  ASSERT_TRUE(window_->running());
  EXPECT_FALSE(window_->start_button()->isEnabled());
  EXPECT_TRUE(window_->stop_button()->isEnabled());

  // With the answer no, the close is refused and the run goes on, unless it has already ended by
  // itself.
  window_->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window_->isVisible()) << "kept open when the user says no";
  EXPECT_TRUE(window_->running() || !ends_.isEmpty());

  answer = true;
  window_->close();
  EXPECT_EQ(asked, 2);
  // The events that follow the stop are handled before the folder is inspected.
  QApplication::processEvents();
  // Every file in the folder is a whole main picture; none is a temporary.
  std::size_t written = 0;
  if (std::filesystem::exists(out_.path() / "主图"))
    for (const auto& entry : std::filesystem::directory_iterator(out_.path() / "主图")) {
      const std::string name = testing::NameOf(entry.path().filename());
      // "-主图.jpg" is 11 bytes in UTF-8 (1 + 3 + 3 + 4), so a longer name has at least one byte of
      // stem in front of it.
      EXPECT_TRUE(name.size() > 11 && name.ends_with("-主图.jpg")) << name;
      EXPECT_TRUE(DecodePicture(ReadFile(testing::NameOf(entry.path()))).has_value()) << name;
      ++written;
    }
  EXPECT_LT(written, photos.size()) << "stopped before the end";
}

TEST_F(BatchWindowTest, ThePreviewShowsTheSelectedPhotosMainPictureAsTheSettingsChange) {
  window_->AddPaths({Photo("a.jpg")});
  QSignalSpy shown(window_.data(), &BatchWindow::PreviewShown);
  window_->list()->setCurrentItem(window_->list()->topLevelItem(0));
  ASSERT_TRUE(shown.wait(20000));
  EXPECT_EQ(window_->canvas()->image().size(), QSize(240, 240));
  // A white background everywhere but the product.
  EXPECT_EQ(window_->canvas()->image().pixelColor(2, 2), QColor(255, 255, 255));

  // Picking shows the photo itself; a click on its screen takes the key
  // colour from it, and the main picture comes back keyed with that.
  window_->pick()->click();
  // While picking, the canvas shows the photo at its own 320 x 240 size instead of the main
  // picture.
  EXPECT_EQ(window_->canvas()->image().size(), QSize(320, 240));
  // Point (2, 2) lies on the green screen, well away from the product part, which starts at (106,
  // 60).
  emit window_->canvas()->Picked(2, 2);
  EXPECT_FALSE(window_->pick()->isChecked());
  EXPECT_EQ(window_->settings().keying.value(PreviewSetting::kAutoKey), 0) << "a picked key is no automatic key";
  const int key = window_->settings().keying.value(PreviewSetting::kKeyColour);
  // The value's middle byte is green and its low byte is red, so green must be more than 25 above
  // red.
  EXPECT_GT((key >> 8) & 0xFF, (key & 0xFF) + 25) << "green, from the screen: " << std::hex << key;
  EXPECT_EQ(keying_.value(PreviewSetting::kKeyColour), key) << "the session's settings have it too";
  ASSERT_TRUE(shown.wait(20000));
  EXPECT_EQ(window_->canvas()->image().size(), QSize(240, 240));

  window_->canvas_height()->setValue(180);
  window_->background_colour()->set_colour_value(0x3366CC);
  window_->background()->setCurrentIndex(static_cast<int>(BatchBackground::kColour));
  while (window_->canvas()->image().size() != QSize(240, 180)) ASSERT_TRUE(shown.wait(20000));
  // The colour as the JPEG keeps it, within its rounding.
  const QColor corner = window_->canvas()->image().pixelColor(2, 2);
  // The low byte of 0x3366CC is read as red, so the corner expects red 0xCC and blue 0x33.
  EXPECT_NEAR(corner.red(), 0xCC, 2);
  EXPECT_NEAR(corner.green(), 0x66, 2);
  EXPECT_NEAR(corner.blue(), 0x33, 2);
}

TEST(BatchWindowMenu, TheResultPanelsMenuOpensTheBatchWindowWithTheSessionsKeyer) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  MainWindow window(*form);
  window.ShowCentred();
  EXPECT_EQ(window.batch(), nullptr);
  // The timer fires once the context menu's own event loop is running, then triggers the batch
  // entry and closes the menu. If no popup is open it does nothing, and the assertion below fails.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions())
      if (action->text() == "批量制作主图…") action->trigger();
    menu->close();
  });
  QWidget* panel = window.control("画板4");
  // A mouse context-menu event at (50, 50) in panel 画板4 opens that panel's menu.
  QContextMenuEvent event(QContextMenuEvent::Mouse, {50, 50}, panel->mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(panel, &event);
  QApplication::processEvents();
  ASSERT_NE(window.batch(), nullptr);
  EXPECT_TRUE(window.batch()->isVisible());
  EXPECT_EQ(window.batch()->windowTitle(), "批量制作主图");
  // The batch window starts with the main window's key colour, with the automatic key switched on.
  EXPECT_EQ(window.batch()->settings().keying.value(PreviewSetting::kKeyColour), static_cast<int>(window.KeyColour()));
  EXPECT_EQ(window.batch()->settings().keying.value(PreviewSetting::kAutoKey), 1);
  window.close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace quorlin
