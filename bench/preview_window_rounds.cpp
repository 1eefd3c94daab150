// One round of the Qt preview window's figures for scripts/bench.sh's
// side-by-side table: from the input event to the painted frame, on the
// 24-megapixel photograph (6000 x 4000 JPEG subject and scene). Each line
// is a name, the processor time (user and system, every thread of the
// process) and the wall-clock time, in seconds:
//   window_drop               a new subject in the open preview, to its
//                             first painted frame;
//   window_change_fit         one key press in the screen keyer's spill box
//                             at the fitted view, to the painted frame;
//   window_change_fit_window  one key press in the window rule's tolerance;
//   window_change_100...      the same at 100 %.
// Changes are the mean of several. The frame is painted at once when it
// arrives (repaint), as the next pass of the event loop would paint it.
// Runs on whatever Qt platform the environment names (scripts/bench.sh
// uses a real X server).

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/photo_inputs.h"
#include "core/image/picture_memory.h"
#include "frontends/qt/preview_canvas.h"
#include "frontends/qt/preview_window.h"

namespace quorlin {
namespace {

struct Clock {
  double processor = 0;
  std::chrono::steady_clock::time_point wall;

  static double Processor() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  void Start() {
    processor = Processor();
    wall = std::chrono::steady_clock::now();
  }
  void Print(const char* name, int times = 1) const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("%s\t%.4f\t%.4f\n", name, (Processor() - processor) / times, elapsed / times);
  }
};

// Runs the event loop until a frame newer than the one on screen at
// `before` requests is shown, then paints it.
bool WaitForFrame(PreviewWindow& window, std::uint64_t before) {
  QElapsedTimer waited;
  waited.start();
  while (window.requested_generation() <= before || window.shown_generation() != window.requested_generation()) {
    if (waited.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  window.canvas()->repaint();
  return true;
}

void Press(QWidget* widget, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &release);
}

int Run() {
  KeepPictureMemoryForAWindow();
  const ExportInputs& photos = bench_photos::Inputs();
  ExportInputs current = photos;
  // The bench's photos are keyed with the window's pure blue, as the core's
  // rounds key them.
  PreviewSettings settings(bench_photos::kPureBlue, "100");
  settings.set_value(PreviewSetting::kAutoKey, 0);
  QString export_folder;
  PreviewWindow window([&current] { return current; }, settings, export_folder, nullptr);
  window.resize(1600, 1000);
  window.show();
  if (!WaitForFrame(window, 0)) return 1;

  SourcePicture dropped(std::span<const std::uint8_t>{});
  const std::span<const std::uint8_t> bytes = photos.subject.bytes();
  dropped.Keep(ByteArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "dropped.jpg");
  current.subject = dropped;
  Clock clock;
  clock.Start();
  window.PicturesChanged();
  if (!WaitForFrame(window, window.requested_generation() - 1)) return 1;
  clock.Print("window_drop");

  constexpr int kChanges = 8;
  for (const bool actual : {false, true}) {
    if (actual) {
      const std::uint64_t before = window.requested_generation();
      window.canvas()->ActualSize();
      if (!WaitForFrame(window, before)) return 1;
    }
    for (const bool rule : {false, true}) {
      window.keyer()->setCurrentIndex(rule ? 1 : 0);
      if (!WaitForFrame(window, window.requested_generation() - 1)) return 1;
      clock.Start();
      for (int round = 0; round < kChanges; ++round) {
        const std::uint64_t before = window.requested_generation();
        if (rule) {
          // "100" and "10" in turn.
          if (round % 2 == 0) {
            Press(window.tolerance(), Qt::Key_Backspace);
          } else {
            Press(window.tolerance(), Qt::Key_0, "0");
          }
        } else {
          Press(window.spill(), round % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
        }
        if (!WaitForFrame(window, before)) return 1;
      }
      clock.Print(actual ? (rule ? "window_change_100_window" : "window_change_100")
                         : (rule ? "window_change_fit_window" : "window_change_fit"),
                  kChanges);
    }
  }
  return 0;
}

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return quorlin::Run();
}
