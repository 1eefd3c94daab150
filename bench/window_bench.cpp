// The composite command as a user meets it: from the click to the result
// panel, with the window's real event dispatch and with an empty pump; and
// the program's start-up to the shown window. Runs on whatever Qt platform
// the environment names (scripts/bench.sh uses a real X server).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include <sys/resource.h>

#include "core/engine/composite_commands.h"
#include "core/form/main_form.h"
#include "frontends/qt/main_window.h"

namespace quorlin {
namespace {

// The main window with its pump replaced by nothing: the engine and the
// panels' share of a composite.
class NoEventsWindow : public CompositeWindow {
 public:
  explicit NoEventsWindow(MainWindow& window) : window_(window) {}
  ByteArray TakeSnapshot(PanelId panel) override { return window_.TakeSnapshot(panel); }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override {
    window_.SetBackgroundPicture(panel, picture);
  }
  std::int32_t PanelWidth(PanelId panel) override { return window_.PanelWidth(panel); }
  std::int32_t PanelHeight(PanelId panel) override { return window_.PanelHeight(panel); }
  std::string ToleranceText() override { return window_.ToleranceText(); }
  ColourValue KeyColour() override { return window_.KeyColour(); }
  void ProcessPendingEvents() override {}
  bool IsOpen() override { return window_.IsOpen(); }

 private:
  MainWindow& window_;
};

void ReportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CompositeClick(benchmark::State& state) {
  MainWindow window(*ReadMainForm());
  window.ShowCentred();
  QApplication::processEvents();
  for (auto _ : state) {
    window.button("按钮1")->click();
    QApplication::processEvents();  // the result panel repaints
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_CompositeClick)->Unit(benchmark::kMillisecond);

void BM_CompositeNoEvents(benchmark::State& state) {
  MainWindow window(*ReadMainForm());
  NoEventsWindow quiet(window);
  for (auto _ : state) RunCompositeCommand(quiet);
}
BENCHMARK(BM_CompositeNoEvents)->Unit(benchmark::kMillisecond);

void BM_StartUpToShownWindow(benchmark::State& state) {
  for (auto _ : state) {
    const std::optional<MainForm> form = ReadMainForm();
    MainWindow window(*form);
    window.ShowCentred();
    QApplication::processEvents();
    state.PauseTiming();
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
