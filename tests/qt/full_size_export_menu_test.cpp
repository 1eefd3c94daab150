// Right-clicking the mask or result panel exports at full size: the menus'
// entries, the file written from the pictures the panels were given with
// the window's key colour and tolerance, the boxes afterwards, and the
// window kept painting but closed to input while the work runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/image/subject.h"
#include "core/picture/decoder.h"
#include "frontends/qt/drop_target.h"
#include "frontends/qt/full_size_export_menu.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/run_while_busy.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

class FullSizeExportMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = std::make_unique<MainWindow>(*form_);
    window_->ShowCentred();
  }

  FullSizeExportMenu* Menu(const char* panel) {
    return window_->panel_widget(panel)->findChild<FullSizeExportMenu*>();
  }

  // Right-clicks the panel and returns the menu's entries; chooses the
  // entry `choose` when it is not empty.
  QStringList RightClick(const char* panel, const QString& choose = {}) {
    QStringList entries;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&entries, &choose] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        entries << action->text();
        if (action->text() == choose) chosen = action;
      }
      if (chosen != nullptr) chosen->trigger();
      menu->close();
    });
    timer.start(0);
    QWidget* widget = window_->control(panel);
    QContextMenuEvent event(QContextMenuEvent::Mouse, {50, 50}, widget->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
    return entries;
  }

  // Answers the save dialog with `file` and keeps the box instead of
  // showing it.
  void Answer(const char* panel, const QString& file) {
    FullSizeExportMenu* menu = Menu(panel);
    menu->ask_file_name = [file](ExportKind) { return file; };
    menu->show_notice = [this](const ExportNotice& notice) { notices_.push_back(notice); };
  }

  // The window's inputs as an export copies them.
  ExportInputs WindowInputs() {
    return {window_->source_picture(PanelId::kBase), window_->source_picture(PanelId::kOverlay),
            window_->KeyColour(), window_->ToleranceText()};
  }

  static Image Decoded(const std::string& path) {
    const std::vector<std::uint8_t> file = testing::ReadFile(path);
    std::optional<Picture> picture = DecodePicture(file);
    if (!picture) return {};
    return SubjectFromPicture(std::move(*picture))->bgr;
  }

  static void ExpectSameGreyOrColour(const Image& file, const Image& expected) {
    ASSERT_EQ(file.width, expected.width);
    ASSERT_EQ(file.height, expected.height);
    for (std::int32_t y = 0; y < expected.height; ++y)
      for (std::int32_t x = 0; x < expected.width; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(file.Row(y)[3 * x + c], expected.Row(y)[expected.channels * x + (expected.channels == 1 ? 0 : c)])
              << x << ", " << y;
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
  std::vector<ExportNotice> notices_;
  testing::TempFolder folder_;
};

TEST_F(FullSizeExportMenuTest, MaskAndResultPanelsOfferTheExportAndSaySoInTheirTooltips) {
  EXPECT_EQ(RightClick("画板3"),
            (QStringList{"导出原尺寸合成图…", "导出原尺寸蒙版…", "按窗口规则导出合成图…", "按窗口规则导出蒙版…",
                         "批量制作主图…", "预览原尺寸合成图…"}));
  EXPECT_EQ(RightClick("画板4"),
            (QStringList{"导出原尺寸合成图…", "按窗口规则导出合成图…", "批量制作主图…", "预览原尺寸合成图…"}));
  EXPECT_TRUE(window_->control("画板3")->toolTip().contains("右键"));
  EXPECT_TRUE(window_->control("画板4")->toolTip().contains("右键"));
  EXPECT_EQ(Menu("画板1"), nullptr);
  EXPECT_EQ(Menu("画板2"), nullptr);
}

TEST_F(FullSizeExportMenuTest, CompositeOfTheStartPicturesAtTheSubjectsSize) {
  const std::string chosen = folder_.File("result");  // no extension: PNG
  Answer("画板4", QString::fromStdString(chosen));
  RightClick("画板4", "导出原尺寸合成图…");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].icon, ExportNotice::Icon::kInformation) << notices_[0].text;
  EXPECT_NE(notices_[0].text.find(chosen + ".png"), std::string::npos);
  const Picture subject = *DecodePicture(form_->panels[1].start_picture);
  const Image file = Decoded(chosen + ".png");
  EXPECT_EQ(file.width, subject.width);
  EXPECT_EQ(file.height, subject.height);
  ExpectSameGreyOrColour(
      file, *MakeExportPicture(WindowInputs(), ExportKind::kComposite, window_->preview_settings().ToFullSize()).image);
}

TEST_F(FullSizeExportMenuTest, MaskByWindowRuleOfADroppedSubjectWithTheWindowsKeyAndTolerance) {
  // A dropped subject larger than its panel: the panel shows its corner,
  // the export the whole picture.
  Image picture = *NewImage(400, 300, 3);
  for (std::int32_t y = 0; y < 300; ++y)
    for (std::int32_t x = 0; x < 400; ++x) {
      std::uint8_t* pixel = picture.Row(y) + 3 * x;
      pixel[0] = 255;
      pixel[1] = static_cast<std::uint8_t>(x < 200 ? 0 : 90);  // green decides against tolerance
      pixel[2] = 0;
    }
  const std::string dropped = folder_.File("subject.png");
  testing::WriteFile(dropped, *EncodePicture(picture, PictureFormat::kPng));
  emit window_->drop_slot(2)->FilesDropped(dropped);
  EXPECT_EQ(window_->source_picture(PanelId::kOverlay).name(), dropped);

  window_->tolerance_edit()->setText("８０");  // full-width, read as 80
  const std::string chosen = folder_.File("mask.bmp");
  Answer("画板3", QString::fromStdString(chosen));
  RightClick("画板3", "按窗口规则导出蒙版…");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].icon, ExportNotice::Icon::kInformation) << notices_[0].text;
  const Image file = Decoded(chosen);
  ASSERT_EQ(file.width, 400);
  ASSERT_EQ(file.height, 300);
  EXPECT_EQ(file.Row(150)[3 * 10], 0);     // green 0 < 80: backdrop
  EXPECT_EQ(file.Row(150)[3 * 300], 255);  // green 90: subject
  ExpectSameGreyOrColour(file, *MakeExportPicture(WindowInputs(), ExportKind::kMaskByWindowRule, FullSizeSettings{}).image);
}

TEST_F(FullSizeExportMenuTest, FailureShowsAWarningBoxWithTheFileAndTheReason) {
  const std::string chosen = folder_.File("no/such/folder/result.png");
  FullSizeExportMenu* menu = Menu("画板4");
  menu->ask_file_name = [&chosen](ExportKind) { return QString::fromStdString(chosen); };
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  timer.start(20);
  menu->Export(ExportKind::kComposite);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_TRUE(text.startsWith(QString::fromStdString("导出失败：" + chosen + "\n"))) << text.toStdString();
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// Closing the window while an export runs ends the program; a failure of
// that export must still be told: on standard error, with status 1.
TEST_F(FullSizeExportMenuTest, AFailureAfterTheWindowClosedIsToldAndEndsWithStatusOne) {
  const std::string chosen = folder_.File("no/such/folder/result.png");
  Answer("画板4", QString::fromStdString(chosen));
  ::testing::internal::CaptureStderr();
  QTimer::singleShot(0, [this] {
    // The window closes first thing inside the export's own event loop, and
    // the program's loop is told to end, as after the last window.
    QTimer::singleShot(0, [this] {
      window_->close();
      QCoreApplication::quit();
    });
    Menu("画板4")->Export(ExportKind::kComposite);
  });
  const int status = QApplication::exec();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(err.rfind("导出失败：" + chosen + "\n", 0), 0u) << err;
}

TEST_F(FullSizeExportMenuTest, NothingIsWrittenWithoutTheUsersChoice) {
  // Cancelled dialog.
  Answer("画板4", QString());
  RightClick("画板4", "导出原尺寸合成图…");
  // A name the dialog confirmed without its ".png", whose longer name
  // exists: the user is asked, and "no" leaves the file alone.
  const std::string existing = folder_.File("result.txt.png");
  testing::WriteFile(existing, testing::Bytes("keep me"));
  Answer("画板4", QString::fromStdString(folder_.File("result.txt")));
  QString asked;
  Menu("画板4")->ask_replace = [&asked](const QString& path) {
    asked = path;
    return false;
  };
  RightClick("画板4", "导出原尺寸合成图…");
  EXPECT_EQ(asked.toStdString(), existing);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"result.txt.png"});
  EXPECT_EQ(testing::ReadFile(existing), testing::Bytes("keep me"));
}

TEST(RunWhileBusyTest, WindowPaintsButTakesNoInputWhileTheWorkRuns) {
  QPushButton button("按钮");
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
  std::atomic<bool> timer_ran = false;
  bool busy_cursor = false;
  // A timer on the window's thread must run while the work waits for it:
  // the window's events are still handled, so it repaints.
  QTimer::singleShot(10, [&] {
    timer_ran = true;
    busy_cursor = QApplication::overrideCursor() != nullptr &&
                  QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
  });
  const ExportNotice notice = RunWhileBusy([&timer_ran] {
    while (!timer_ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ExportNotice{"done", "title", ExportNotice::Icon::kInformation};
  });
  EXPECT_EQ(notice.text, "done");
  EXPECT_TRUE(busy_cursor);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace quorlin
