// The full-size preview, driven through the real windows: opened from the
// result panel's menu and by double-click, re-keyed by its controls, zoomed
// and panned, switched between looks, updated by a drop on the main
// window, closed by Esc alone, and its export compared byte for byte with
// the core's full-size result.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "core/encode/picture_encoder.h"
#include "core/preview/preview_render.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/full_size_export_menu.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/preview_canvas.h"
#include "frontends/qt/preview_window.h"
#include "tests/core/temp_folder.h"
#include "tests/qt/synthetic_drag.h"

namespace quorlin {
namespace {

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = std::make_unique<MainWindow>(*form_);
    window_->ShowCentred();
  }

  // Chooses `entry` in the panel's context menu.
  void ChooseFromMenu(const char* panel, const QString& entry) {
    QTimer::singleShot(0, [entry] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions())
        if (action->text() == entry) action->trigger();
      menu->close();
    });
    QWidget* widget = window_->control(panel);
    QContextMenuEvent event(QContextMenuEvent::Mouse, {50, 50}, widget->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
  }

  // Waits until the preview shows the frame of its latest request.
  bool Settled(PreviewWindow* preview) {
    for (int i = 0; i < 3000; ++i) {
      if (preview->shown_generation() == preview->requested_generation()) return true;
      QTest::qWait(10);
    }
    return false;
  }

  // The picture the core keys for the window's pictures at the preview's
  // settings, at the reduced size the preview shows.
  QImage Expected(PreviewWindow* preview, PixelSize bound) {
    ReducedCopyCache cache;
    const ExportInputs inputs = window_->CurrentExportInputs();
    const ReducedCopyOutcome copy = cache.Get(inputs.scene, inputs.subject, bound);
    const PreviewPicture picture = RenderPreview(*copy.copy, preview->Settings(), preview->Look());
    const Image& image = *picture.image;
    return QImage(image.bytes.data(), image.width, image.height, static_cast<qsizetype>(image.stride),
                  image.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888)
        .copy();
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
  testing::TempFolder folder_;
};

TEST_F(PreviewWindowTest, OpensFromTheMenuAndByDoubleClickAsOneWindow) {
  ChooseFromMenu("画板4", "预览原尺寸合成图…");
  PreviewWindow* preview = window_->preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->windowTitle(), "原尺寸预览");
  ASSERT_TRUE(Settled(preview));
  EXPECT_FALSE(preview->canvas()->image().isNull());
  EXPECT_TRUE(preview->canvas()->fitted());

  // A double-click on the result panel raises the same window.
  QTest::mouseDClick(window_->control("画板4"), Qt::LeftButton);
  EXPECT_EQ(window_->preview(), preview);

  // Esc closes the preview, never the main window; it opens again at the
  // size it was left at.
  preview->resize(700, 620);
  QTest::keyClick(preview->canvas(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(window_->preview(), nullptr);
  EXPECT_TRUE(window_->isVisible());
  QTest::mouseDClick(window_->control("画板4"), Qt::LeftButton);
  ASSERT_NE(window_->preview(), nullptr);
  EXPECT_TRUE(window_->preview()->isVisible());
  EXPECT_EQ(window_->preview()->size(), QSize(700, 620));
}

TEST_F(PreviewWindowTest, EveryControlRekeysToTheCoresReducedComposite) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  ASSERT_TRUE(Settled(preview));
  const PixelSize full = preview->canvas()->full();
  // The start pictures are smaller than any screen: the reduced copy is
  // the picture itself.
  const PixelSize bound{full.width, full.height};

  const std::function<void()> changes[] = {
      [&] { preview->auto_key()->setChecked(false); },
      [&] { preview->key_colour()->set_colour_value(0x00FF00); },
      [&] { preview->keyer()->setCurrentIndex(1); },
      [&] { preview->tolerance()->setText("40"); },
      [&] { preview->despill()->setChecked(true); },
      [&] { preview->fit()->setCurrentIndex(3); },
      [&] { preview->keyer()->setCurrentIndex(0); },
      [&] { preview->auto_clips()->setChecked(false); },
      [&] { preview->clip_low()->setValue(20); },
      [&] { preview->spill()->setValue(30); },
      [&] { preview->looks()->setCurrentIndex(1); },
      [&] { QTest::keyClick(preview, Qt::Key_X); },
  };
  for (const auto& change : changes) {
    const std::uint64_t before = preview->requested_generation();
    change();
    EXPECT_GT(preview->requested_generation(), before);
    ASSERT_TRUE(Settled(preview));
    EXPECT_EQ(preview->canvas()->image(), Expected(preview, bound));
  }
  EXPECT_EQ(preview->Look(), PreviewLook::kCutOut);
  // The window rule's tolerance stays in its place, disabled for the
  // screen keyer.
  EXPECT_TRUE(preview->tolerance()->isVisible());
  EXPECT_FALSE(preview->tolerance()->isEnabled());
}

// Changing the keyer moves nothing: the other keyer's controls are
// disabled in their places, and the picture keeps its size.
TEST_F(PreviewWindowTest, TheLayoutStaysWhenTheKeyerChanges) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  ASSERT_TRUE(Settled(preview));
  const auto places = [preview] {
    std::vector<QRect> rects{preview->canvas()->geometry()};
    for (QWidget* control : std::initializer_list<QWidget*>{preview->keyer(), preview->tolerance(),
                                                            preview->clip_low(), preview->spill(), preview->fit()})
      rects.push_back(control->geometry());
    return rects;
  };
  const std::vector<QRect> before = places();
  preview->keyer()->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(places(), before);
  EXPECT_TRUE(preview->tolerance()->isEnabled());
  EXPECT_FALSE(preview->spill()->isEnabled());
  // Each control says what it does.
  for (QWidget* control : std::initializer_list<QWidget*>{preview->key_colour(), preview->auto_key(), preview->keyer(),
                                                          preview->clip_high(), preview->fit()})
    EXPECT_FALSE(control->toolTip().isEmpty()) << control->accessibleName().toStdString();
  EXPECT_EQ(preview->keyer()->itemText(0), "幕布抠像 (推荐)");
  EXPECT_EQ(preview->clip_low()->maximum(), 100);
}

// What the user sets in the preview lasts for the session: closed and
// opened again it shows the same; a key picked there is the main window's
// key too; and the panels' full-size export keys with those settings.
TEST_F(PreviewWindowTest, SettingsLastForTheSessionAndReachThePickerAndTheExport) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  EXPECT_TRUE(preview->auto_key()->isChecked());  // the key starts automatic
  EXPECT_FALSE(preview->key_colour()->isEnabled());
  preview->fit()->setCurrentIndex(3);
  preview->auto_clips()->setChecked(false);
  preview->clip_high()->setValue(70);
  preview->spill()->setValue(40);
  preview->auto_key()->setChecked(false);
  preview->key_colour()->set_colour_value(0x00FF00);
  EXPECT_EQ(window_->KeyColour(), ColourValue{0x00FF00});
  QTest::keyClick(preview->canvas(), Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_EQ(window_->preview(), nullptr);

  window_->OpenPreview();
  preview = window_->preview();
  EXPECT_EQ(preview->fit()->currentIndex(), 3);
  EXPECT_FALSE(preview->auto_clips()->isChecked());
  EXPECT_EQ(preview->clip_high()->value(), 70);
  EXPECT_EQ(preview->spill()->value(), 40);
  EXPECT_FALSE(preview->auto_key()->isChecked());
  EXPECT_EQ(preview->key_colour()->colour_value(), ColourValue{0x00FF00});
  const FullSizeSettings session = preview->Settings();
  EXPECT_EQ(session.fit, FitMode::kTile);
  EXPECT_EQ(session.screen.clip_high, 700);
  preview->close();
  QApplication::processEvents();

  const std::string path = folder_.File("panel.png");
  auto* menu = window_->panel_widget("画板4")->findChild<FullSizeExportMenu*>();
  ASSERT_NE(menu, nullptr);
  menu->ask_file_name = [&path](ExportKind) { return QString::fromStdString(path); };
  menu->show_notice = [](const ExportNotice&) {};
  menu->Export(ExportKind::kComposite);
  const ExportedPicture expected = MakeExportPicture(window_->CurrentExportInputs(), session, ExportShape::kComposite);
  ASSERT_TRUE(expected.image);
  EXPECT_EQ(testing::ReadFile(path),
            *EncodePicture(*expected.image, PictureFormat::kPng, kDefaultJpegQuality, PngEffort::kQuick));
}

TEST_F(PreviewWindowTest, ZoomAndPanFollowTheWheelKeysAndDrags) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  preview->resize(900, 600);
  ASSERT_TRUE(Settled(preview));
  PreviewCanvas* canvas = preview->canvas();
  canvas->setFocus();
  const double fitted = canvas->view().scale;

  QWheelEvent wheel(QPointF(10, 10), canvas->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 3 * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_GT(canvas->view().scale, fitted);
  EXPECT_FALSE(canvas->fitted());

  QTest::keyClick(canvas, Qt::Key_1);
  EXPECT_DOUBLE_EQ(canvas->view().scale, 1.0);
  canvas->Zoom(3, QPointF(0, 0));  // 3 x
  const PreviewView before = canvas->view();
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseMove(canvas, QPoint(150, 170));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(150, 170));
  EXPECT_DOUBLE_EQ(canvas->view().left, before.left - 50);
  EXPECT_DOUBLE_EQ(canvas->view().top, before.top - 30);

  QTest::keyClick(canvas, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(canvas->fitted());
  EXPECT_DOUBLE_EQ(canvas->view().scale, FitView(canvas->full(), {canvas->width(), canvas->height()}).scale);

  // The view's keys work with the focus elsewhere too, but not while a
  // box is typing them.
  canvas->Zoom(2, QPointF(0, 0));
  ASSERT_GT(canvas->view().scale, 1.0);
  preview->looks()->setFocus();
  QTest::keyClick(preview->looks(), Qt::Key_1);
  EXPECT_DOUBLE_EQ(canvas->view().scale, 1.0);
  canvas->Zoom(2, QPointF(0, 0));
  const double zoomed = canvas->view().scale;
  preview->keyer()->setCurrentIndex(1);
  preview->tolerance()->setFocus();
  QTest::keyClick(preview->tolerance(), Qt::Key_1);
  EXPECT_DOUBLE_EQ(canvas->view().scale, zoomed);
  EXPECT_TRUE(preview->tolerance()->text().endsWith("1"));

  // A list or a number box with the focus does not swallow them: a list
  // would jump to an item by the letter, a number box leaves the letters.
  preview->fit()->setFocus();
  QTest::keyClick(preview->fit(), Qt::Key_1);
  EXPECT_DOUBLE_EQ(canvas->view().scale, 1.0);
  QTest::keyClick(preview->fit(), Qt::Key_A);
  EXPECT_EQ(preview->Look(), PreviewLook::kAlpha);
  EXPECT_EQ(preview->fit()->currentIndex(), 0);
  preview->keyer()->setCurrentIndex(0);
  preview->spill()->setFocus();
  QTest::keyClick(preview->spill(), Qt::Key_X);
  EXPECT_EQ(preview->Look(), PreviewLook::kCutOut);
  // The status line tells the zoom.
  QTest::keyClick(preview->spill(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(canvas->fitted());
  ASSERT_TRUE(Settled(preview));
  EXPECT_TRUE(preview->status()->text().contains("适合窗口")) << preview->status()->text().toStdString();
  QTest::keyClick(preview->looks(), Qt::Key_1);
  EXPECT_TRUE(preview->status()->text().endsWith("100%")) << preview->status()->text().toStdString();
}

TEST_F(PreviewWindowTest, ExportWritesTheCoresFullSizeResultOfTheLookShown) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  preview->keyer()->setCurrentIndex(1);
  preview->tolerance()->setText("80");
  std::vector<ExportNotice> notices;
  preview->show_notice = [&notices](const ExportNotice& notice) { notices.push_back(notice); };
  const ExportKind kinds[] = {ExportKind::kComposite, ExportKind::kMask, ExportKind::kCutOut};
  for (int look = 0; look < 3; ++look) {
    preview->looks()->setCurrentIndex(look);
    const std::string path = folder_.File("preview" + std::to_string(look) + ".png");
    // The dialog is asked for what the look saves, the cut-out its own.
    preview->ask_file_name = [&path, &kinds, look](ExportKind kind) {
      EXPECT_EQ(kind, kinds[look]);
      return QString::fromStdString(path);
    };
    QTest::mouseClick(preview->export_button(), Qt::LeftButton);
    ASSERT_EQ(notices.size(), static_cast<std::size_t>(look + 1));
    ASSERT_EQ(notices.back().icon, ExportNotice::Icon::kInformation) << notices.back().text;

    const ExportedPicture expected =
        MakeExportPicture(window_->CurrentExportInputs(), preview->Settings(), ExportShapeOf(preview->Look()));
    ASSERT_TRUE(expected.image);
    EXPECT_EQ(testing::ReadFile(path),
              *EncodePicture(*expected.image, PictureFormat::kPng, kDefaultJpegQuality, PngEffort::kQuick));
  }
  // The cut-out as JPEG is laid over white, as quorlin-cli writes it, and
  // the box says so instead of a false "out of memory".
  const std::string jpeg = folder_.File("cut.jpg");
  preview->ask_file_name = [&jpeg](ExportKind) { return QString::fromStdString(jpeg); };
  QTest::mouseClick(preview->export_button(), Qt::LeftButton);
  ASSERT_EQ(notices.back().icon, ExportNotice::Icon::kInformation) << notices.back().text;
  EXPECT_NE(notices.back().text.find(kExportFlattenedNote), std::string::npos);
  const ExportedPicture cut =
      MakeExportPicture(window_->CurrentExportInputs(), preview->Settings(), ExportShape::kCutOut);
  ASSERT_TRUE(cut.image);
  EXPECT_EQ(testing::ReadFile(jpeg), *EncodePicture(*OverWhite(*cut.image), PictureFormat::kJpeg));
}

TEST_F(PreviewWindowTest, ADropOnTheMainWindowUpdatesTheOpenPreview) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  ASSERT_TRUE(Settled(preview));
  const PixelSize start = preview->canvas()->full();

  // A subject of another size, pure blue around a red block.
  Image subject = *NewImage(90, 70, 3);
  for (std::int32_t y = 0; y < 70; ++y)
    for (std::int32_t x = 0; x < 90; ++x) {
      const bool block = x > 30 && x < 60 && y > 20 && y < 50;
      subject.Row(y)[3 * x] = block ? 0 : 255;
      subject.Row(y)[3 * x + 2] = block ? 255 : 0;
    }
  const std::string path = folder_.File("subject.png");
  testing::WriteFile(path, *EncodePicture(subject, PictureFormat::kPng));
  const auto data = testing::FileList({path});
  ASSERT_TRUE(testing::Drag(*window_->control("画板2"), *data, Qt::NoModifier).drop_accepted);

  ASSERT_TRUE(Settled(preview));
  EXPECT_NE(preview->canvas()->full().width, start.width);
  EXPECT_EQ(preview->canvas()->full().width, 90);
  EXPECT_EQ(preview->canvas()->image(), Expected(preview, {90, 70}));
}

TEST_F(PreviewWindowTest, AtActualSizeOnlyThePartShownIsKeyedAndALongPanKeysTheNext) {
  // A subject larger than the window, blue around a red block, with a
  // gradient so every part differs.
  Image subject = *NewImage(1200, 900, 3);
  for (std::int32_t y = 0; y < 900; ++y)
    for (std::int32_t x = 0; x < 1200; ++x) {
      const bool block = x > 300 && x < 900 && y > 200 && y < 700;
      subject.Row(y)[3 * x] = block ? static_cast<std::uint8_t>(x / 8) : 255;
      subject.Row(y)[3 * x + 1] = static_cast<std::uint8_t>(y / 8);
      subject.Row(y)[3 * x + 2] = block ? 255 : 0;
    }
  const std::string path = folder_.File("large.png");
  testing::WriteFile(path, *EncodePicture(subject, PictureFormat::kPng));
  const auto data = testing::FileList({path});
  ASSERT_TRUE(testing::Drag(*window_->control("画板2"), *data, Qt::NoModifier).drop_accepted);

  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  preview->resize(700, 450);
  ASSERT_TRUE(Settled(preview));
  PreviewCanvas* canvas = preview->canvas();
  ASSERT_LT(canvas->view().scale, 1.0);
  const PixelSize full{1200, 900};
  EXPECT_EQ(canvas->part(), (PicturePart{0, 0, 1200, 900}));

  const auto expect_keyed_part = [&] {
    const PicturePart part = canvas->part();
    EXPECT_TRUE(Holds(part, canvas->Visible()));
    EXPECT_LT(part.width, full.width);
    const QImage whole = Expected(preview, full);
    EXPECT_EQ(canvas->image(), whole.copy(part.left, part.top, part.width, part.height));
  };
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_1);
  ASSERT_TRUE(Settled(preview));
  expect_keyed_part();

  // A change of a control keys the same part again.
  preview->spill()->setValue(50);
  ASSERT_TRUE(Settled(preview));
  expect_keyed_part();

  // A short pan stays inside the keyed part; a long one keys another.
  std::uint64_t before = preview->requested_generation();
  canvas->Pan(QPointF(-20, -10));
  EXPECT_EQ(preview->requested_generation(), before);
  canvas->Pan(QPointF(-900, -700));
  EXPECT_GT(preview->requested_generation(), before);
  ASSERT_TRUE(Settled(preview));
  expect_keyed_part();

  // Back to the fitted view: the reduced copy of the whole picture.
  QTest::keyClick(canvas, Qt::Key_0);
  ASSERT_TRUE(Settled(preview));
  EXPECT_EQ(canvas->part(), (PicturePart{0, 0, 1200, 900}));
}

TEST_F(PreviewWindowTest, ThePickToolTakesTheSubjectsColourUnderTheClick) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  preview->looks()->setCurrentIndex(1);  // the mask: the pick still reads the subject
  ASSERT_TRUE(Settled(preview));
  PreviewCanvas* canvas = preview->canvas();
  const PreviewView view = canvas->view();
  const QPoint corner(static_cast<int>(view.left) + 1, static_cast<int>(view.top) + 1);

  Outcome<Subject> subject = DecodeSubject(window_->CurrentExportInputs().subject.bytes());
  ASSERT_TRUE(subject);
  const std::int32_t x = *SourceColumn(view, corner.x(), canvas->full().width);
  const std::int32_t y = *SourceRow(view, corner.y(), canvas->full().height);
  const std::uint8_t* pixel = subject->bgr.Row(y) + 3 * x;
  const ColourValue expected = pixel[2] | pixel[1] << 8 | pixel[0] << 16;

  preview->key_colour()->set_colour_value(0x010203);
  const std::uint64_t before = preview->requested_generation();
  QTest::mouseClick(preview->pick(), Qt::LeftButton);
  EXPECT_TRUE(preview->pick()->isChecked());
  QTest::mouseClick(canvas, Qt::LeftButton, {}, corner);
  EXPECT_EQ(preview->key_colour()->colour_value(), expected);
  // A picked key replaces the automatic one, and is the main window's key.
  EXPECT_FALSE(preview->auto_key()->isChecked());
  EXPECT_EQ(window_->KeyColour(), expected);
  EXPECT_FALSE(preview->pick()->isChecked());
  EXPECT_GT(preview->requested_generation(), before);  // the new key is keyed at once
  // Without the tool a click starts a drag and picks nothing.
  preview->key_colour()->set_colour_value(0x123456);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, corner);
  EXPECT_EQ(preview->key_colour()->colour_value(), ColourValue{0x123456});
}

TEST_F(PreviewWindowTest, ClosingTheMainWindowClosesThePreview) {
  window_->OpenPreview();
  ASSERT_TRUE(window_->preview()->isVisible());
  window_->close();
  QApplication::processEvents();
  EXPECT_EQ(window_->preview(), nullptr);
}

TEST_F(PreviewWindowTest, ControlsHaveNamesAndATabOrder) {
  window_->OpenPreview();
  PreviewWindow* preview = window_->preview();
  for (QWidget* control : std::initializer_list<QWidget*>{preview->key_colour(), preview->keyer(), preview->spill(),
                                                          preview->despill(), preview->fit(), preview->export_button()})
    EXPECT_FALSE(control->accessibleName().isEmpty());
  EXPECT_EQ(preview->key_colour()->accessibleName(), "关键色");
  EXPECT_EQ(preview->fit()->nextInFocusChain(), preview->export_button());
}

}  // namespace
}  // namespace quorlin
