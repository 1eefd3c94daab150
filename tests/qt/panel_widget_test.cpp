/*
 * Checks PanelWidget on its own over a DrawPanel: its fixed size, its focus policy and paint
 * attributes, that a grab of it matches the panel's content buffer byte for byte, and that a
 * change to the panel is painted only on the next event dispatch. Shown and Content bring the grab
 * and the buffer to the same layout, red, green and blue with rows top first, so the two compare
 * directly. main creates the QApplication that every test here needs.
 */
#include "frontends/qt/panel_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <vector>

#include "core/engine/panel_snapshot.h"

namespace quorlin {
namespace {

// A 112 x 104 BMP whose every pixel differs from its neighbours.
ByteArray PatternPicture() {
  std::vector<std::uint8_t> rgb;
  // Red is x times 2 and green is y times 2, at most 222 and 206, so each fits in a byte and every
  // pixel differs from its neighbours.
  for (int y = 0; y < 104; ++y)
    for (int x = 0; x < 112; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2),
                             static_cast<std::uint8_t>(x ^ y)});
  return MakePanelSnapshot(112, 104, rgb);
}

// What the widget shows, as the panel's buffer layout (red, green, blue,
// rows top first).
std::vector<std::uint8_t> Shown(QWidget& widget) {
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    // Only 3 x width bytes are taken from each line, which leaves out any padding QImage keeps at
    // the end of a scanline.
    rgb.insert(rgb.end(), line, line + 3 * image.width());
  }
  return rgb;
}

std::vector<std::uint8_t> Content(const PanelWidget& widget) {
  const auto content = widget.panel().content();
  return {content.begin(), content.end()};
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the paint event still reach the widget, so counting paints changes
    // nothing that gets drawn.
    return false;
  }
};

TEST(PanelWidget, IsABorderlessPanelSizedChildThatTakesNoFocus) {
  QWidget window;
  DrawPanel panel(112, 104, 0xFFFFFF, BackgroundMode::kTile, ByteArray());
  PanelWidget widget(panel, &window);
  EXPECT_EQ(widget.size(), QSize(112, 104));
  EXPECT_EQ(widget.minimumSize(), widget.maximumSize());
  EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(widget.testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_FALSE(widget.testAttribute(Qt::WA_NativeWindow));
}

TEST(PanelWidget, PaintsItsContentBufferPixelForPixel) {
  DrawPanel panel(112, 104, 0x000000, BackgroundMode::kTile, PatternPicture());
  PanelWidget widget(panel);
  EXPECT_EQ(Shown(widget), Content(widget));

  Picture red;
  red.width = 20;
  red.height = 10;
  red.pixels.assign(20 * 10 * 3, 0);
  // The third byte of each triple is set to 255, and the grab reads it back as 255, 0, 0. So
  // Picture holds its pixels blue first.
  for (std::size_t i = 2; i < red.pixels.size(); i += 3) red.pixels[i] = 255;
  // Drawn at (100, 100), only 12 x 4 pixels of the 20 x 10 picture land on the panel; the rest
  // falls outside it.
  widget.panel().DrawPicture(red, 100, 100);
  const std::vector<std::uint8_t> shown = Shown(widget);
  EXPECT_EQ(shown, Content(widget));
  // This is the offset of the last pixel, (111, 103): 3 x (103 x 112 + 111) = 34941.
  const std::size_t corner = 3 * (103 * 112 + 111);
  EXPECT_EQ((std::vector<std::uint8_t>(shown.begin() + corner, shown.begin() + corner + 3)),
            (std::vector<std::uint8_t>{255, 0, 0}));
}

TEST(PanelWidget, ChangesArePaintedOnTheNextEventDispatch) {
  QWidget window;
  window.resize(200, 200);
  DrawPanel panel(112, 104, 0xFFFFFF, BackgroundMode::kTile, ByteArray());
  PanelWidget widget(panel, &window);
  window.show();
  QApplication::processEvents();

  PaintCounter counter;
  widget.installEventFilter(&counter);
  widget.panel().SetBackgroundPicture(PatternPicture());
  // The operation itself paints nothing; it only asks for a repaint.
  EXPECT_EQ(counter.paints, 0);
  QApplication::processEvents();
  // Processing events delivers the repaint that was asked for, and after it the grab must match
  // the new content.
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(Shown(widget), Content(widget));
}

}  // namespace
}  // namespace quorlin

// The widget tests need no display: without a platform named, they run on
// Qt's offscreen one (test discovery runs without the test environment).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication has to exist before any widget is made. It is created after the platform
  // variable is set, so it uses that platform.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
