// Measures a composite click in the Windows program: the whole command as a
// press of 按钮1 runs it in the real window (mask, blend, the pump's
// dispatches, the panels' updates), side by side with the same command over
// the form's panels without any window or pump. The ratio is what the
// window and its event pump add; the goal is a click well under 20 ms.
// Not a test: timings are only compared within one run.
//
// Usage: composite_click_timing [CLICKS]
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/form/form_window.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/ole_session.h"

namespace {

template <typename Body>
double MedianMilliseconds(int runs, Body&& body) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    body();
    QueryPerformanceCounter(&end);
    times.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The window as the commands see it, timing the pump's share.
class TimedPump : public quorlin::CompositeWindow {
 public:
  explicit TimedPump(quorlin::MainWindow& window) : window_(window) {}
  quorlin::ByteArray TakeSnapshot(quorlin::PanelId panel) override { return window_.TakeSnapshot(panel); }
  void SetBackgroundPicture(quorlin::PanelId panel, const quorlin::ByteArray& picture) override {
    window_.SetBackgroundPicture(panel, picture);
  }
  std::int32_t PanelWidth(quorlin::PanelId panel) override { return window_.PanelWidth(panel); }
  std::int32_t PanelHeight(quorlin::PanelId panel) override { return window_.PanelHeight(panel); }
  std::string ToleranceText() override { return window_.ToleranceText(); }
  quorlin::ColourValue KeyColour() override { return window_.KeyColour(); }
  void ProcessPendingEvents() override {
    // What waits first, looked at outside the timed part.
    MSG waiting;
    if (PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
      ++waiting_calls;
      if (waiting.message == WM_PAINT) ++paint_first;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    window_.ProcessPendingEvents();
    QueryPerformanceCounter(&end);
    ticks += end.QuadPart - start.QuadPart;
    ++calls;
  }
  bool IsOpen() override { return window_.IsOpen(); }

  long long ticks = 0;
  long calls = 0;
  long waiting_calls = 0;  // calls that found a message waiting
  long paint_first = 0;    // of those, calls whose first message was a paint

 private:
  quorlin::MainWindow& window_;
};

}  // namespace

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const quorlin::OleSession ole;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const std::optional<quorlin::MainForm> form = quorlin::ReadMainForm();
  std::unique_ptr<quorlin::MainWindow> window = quorlin::MainWindow::Create(*form);
  if (window == nullptr) return 1;
  window->ShowCentred();
  const HWND button = window->control("按钮1");
  // One click first: the first paint and the window system's start-up costs.
  SendMessageW(button, BM_CLICK, 0, 0);

  quorlin::FormPanels panels(*form);
  const double bare = MedianMilliseconds(clicks, [&] { quorlin::RunCompositeCommand(panels); });
  TimedPump timed(*window);
  const double command = MedianMilliseconds(clicks, [&] { quorlin::RunCompositeCommand(timed); });
  const double click = MedianMilliseconds(clicks, [&] { SendMessageW(button, BM_CLICK, 0, 0); });
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // What one look at the queue costs here: Wine asks its server.
  MSG message;
  const double peek = MedianMilliseconds(5, [&] {
    for (int i = 0; i < 1000; ++i) PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  });
  const double status = MedianMilliseconds(5, [&] {
    for (int i = 0; i < 1000; ++i) GetQueueStatus(QS_ALLINPUT);
  });
  std::printf("one PeekMessageW: %.1f us, one GetQueueStatus: %.1f us (an empty queue)\n", peek, status);
  std::printf("composite, core alone:       %8.2f ms (median of %d)\n", bare, clicks);
  std::printf("composite command, window:   %8.2f ms (median of %d); per command %ld pump calls, %.2f ms in them\n",
              command, clicks, timed.calls / clicks,
              1000.0 * static_cast<double>(timed.ticks) / static_cast<double>(frequency.QuadPart) / clicks);
  std::printf("  of the pump calls, %ld found a message waiting, %ld of them a paint first\n", timed.waiting_calls,
              timed.paint_first);
  std::printf("composite click, the window: %8.2f ms (median of %d), %.1f x the core alone\n", click, clicks,
              click / bare);
  return 0;
}
