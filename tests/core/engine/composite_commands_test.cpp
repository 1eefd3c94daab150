#include "core/engine/composite_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "core/engine/key_mask.h"
#include "test_support.h"

namespace quorlin {
namespace {

using testing::SolidSnapshot;

// Four panels that show exactly the snapshot they were last given, and a
// log of the calls the commands make. Each ProcessPendingEvents call counts
// as one dispatch, as in a real window. Its clock moves on by `tick` each
// time it is read: by default the whole dispatch interval, as on a machine
// slow enough that every read of the clock finds a dispatch due.
class FakeWindow : public CompositeWindow {
 public:
  FakeWindow(int width = 4, int height = 3) : width_(width), height_(height) {
    panels_[PanelId::kBase] = SolidSnapshot(width, height, 200, 100, 50);
    panels_[PanelId::kOverlay] = SolidSnapshot(width, height, 0, 0, 255);
    panels_[PanelId::kMask] = SolidSnapshot(width, height, 0, 0, 0);
    panels_[PanelId::kResult] = SolidSnapshot(width, height, 255, 255, 255);
  }

  ByteArray TakeSnapshot(PanelId panel) override {
    log.push_back("snapshot " + Name(panel));
    return panels_[panel];
  }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override {
    log.push_back("set " + Name(panel));
    panels_[panel] = picture;
  }
  std::int32_t PanelWidth(PanelId) override { return width_; }
  std::int32_t PanelHeight(PanelId) override { return height_; }
  std::string ToleranceText() override { return tolerance; }
  ColourValue KeyColour() override { return 16711680; }
  void ProcessPendingEvents() override {
    ++pumps;
    if (on_pump) {
      auto once = std::move(on_pump);
      on_pump = nullptr;
      once();
    }
  }
  bool IsOpen() override { return open; }
  std::chrono::steady_clock::time_point Now() override { return now += tick; }

  ByteArray& Panel(PanelId panel) { return panels_[panel]; }

  std::string tolerance = "100";
  bool open = true;
  int pumps = 0;
  std::function<void()> on_pump;
  std::chrono::steady_clock::duration tick = kDispatchInterval;
  std::chrono::steady_clock::time_point now;
  std::vector<std::string> log;

 private:
  static std::string Name(PanelId panel) {
    return std::to_string(static_cast<int>(panel) + 1);
  }
  int width_;
  int height_;
  std::map<PanelId, ByteArray> panels_;
};

TEST(CompositeCommand, MasksThenBlendsThroughTheShownMask) {
  FakeWindow window;
  // One overlay pixel off the key colour: the subject.
  ByteArray& overlay = window.Panel(PanelId::kOverlay);
  overlay.Set(55, 10), overlay.Set(56, 200), overlay.Set(57, 30);
  const ByteArray base = window.Panel(PanelId::kBase);
  const ByteArray overlay_copy = overlay;

  RunCompositeCommand(window);

  EXPECT_EQ(window.log, (std::vector<std::string>{"snapshot 2", "set 3", "snapshot 1",
                                                  "snapshot 2", "snapshot 3", "set 4"}));
  const ByteArray expected_mask = BuildKeyMask(overlay_copy, "100", 16711680, 4, 3);
  EXPECT_EQ(window.Panel(PanelId::kMask), expected_mask);
  ByteArray expected = base;
  expected.Set(55, 10), expected.Set(56, 200), expected.Set(57, 30);
  EXPECT_EQ(window.Panel(PanelId::kResult), expected);
  EXPECT_EQ(window.pumps, 1);  // 36 bytes: the first one dispatches
}

TEST(CompositeCommand, ToleranceDecidesBetweenOverlayAndBase) {
  for (auto [text, expected_panel] : {std::pair{"abc", PanelId::kOverlay},
                                      std::pair{"0", PanelId::kOverlay},
                                      std::pair{"256", PanelId::kBase}}) {
    FakeWindow window;
    window.tolerance = text;
    const ByteArray expected = window.Panel(expected_panel);
    RunCompositeCommand(window);
    EXPECT_EQ(window.Panel(PanelId::kResult), expected) << text;
  }
}

TEST(ReblendCommand, BlendsOntoTheResultThroughTheShownMask) {
  FakeWindow window;
  const ByteArray white = window.Panel(PanelId::kResult);
  RunReblendCommand(window);  // before any composite: the mask is all black
  EXPECT_EQ(window.Panel(PanelId::kResult), white);
  EXPECT_EQ(window.log, (std::vector<std::string>{"snapshot 4", "snapshot 2", "snapshot 3", "set 4"}));

  RunCompositeCommand(window);
  const ByteArray composite = window.Panel(PanelId::kResult);
  RunReblendCommand(window);  // a black-and-white mask changes nothing more
  EXPECT_EQ(window.Panel(PanelId::kResult), composite);
}

TEST(CompositeCommand, ANestedPressFinishesFirstAndTheOuterSetsTheResultLast) {
  FakeWindow window;
  window.tolerance = "0";  // outer composite: the overlay
  window.on_pump = [&] {
    window.tolerance = "256";  // nested composite: the base
    RunCompositeCommand(window);
  };
  const ByteArray overlay = window.Panel(PanelId::kOverlay);
  RunCompositeCommand(window);
  EXPECT_EQ(window.Panel(PanelId::kResult), overlay);
  EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "set 4"), 2);
}

TEST(CompositeCommand, AWindowClosedDuringTheBlendGetsNoResult) {
  FakeWindow window(112, 104);
  window.on_pump = [&] { window.open = false; };
  RunCompositeCommand(window);
  EXPECT_EQ(window.log.back(), "snapshot 3");
  EXPECT_EQ(window.pumps, 137);  // the blend still runs to its end
}

// A blend dispatches on its first byte, then reads the clock on every
// 256th and dispatches when the interval has passed since the last dispatch,
// counted from its own start whatever blends ran before or around it.
TEST(CompositeCommand, EachBlendDispatchesOnItsFirstByteThenByTheClock) {
  using std::chrono::milliseconds;
  const struct {
    int width, height;
    milliseconds tick;
    int dispatches;
  } cases[] = {
      {1, 64, kDispatchInterval, 1},       // 256 bytes (3 pixel bytes and a pad byte a row)
      {1, 65, kDispatchInterval, 2},       // 260 bytes: bytes 1 and 257
      {112, 104, kDispatchInterval, 137},  // a panel, 34,944 bytes, on a slow machine: every read
      {112, 104, milliseconds(4), 46},     // every third read: 12 ms after the last dispatch ended
      {112, 104, milliseconds(0), 1},      // a fast machine: the first byte only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.tick.count() << " ms");
    FakeWindow window(c.width, c.height);
    window.tick = c.tick;
    RunCompositeCommand(window);
    EXPECT_EQ(window.pumps, c.dispatches);
    RunReblendCommand(window);  // a second blend in a row
    EXPECT_EQ(window.pumps, 2 * c.dispatches);
  }

  // A nested blend, started from the outer blend's first dispatch, has its
  // own count, and the outer one carries on with its own.
  FakeWindow window(112, 104);
  int pumps_when_nested = -1;
  window.on_pump = [&] {
    pumps_when_nested = window.pumps;
    RunReblendCommand(window);
  };
  RunCompositeCommand(window);
  EXPECT_EQ(pumps_when_nested, 1);
  EXPECT_EQ(window.pumps, 2 * 137);
}

TEST(CompositeCommand, TheFirstDispatchComesBeforeTheFirstByteIsRead) {
  // A mask of only a header: the blend fails reading its first byte, after
  // the pump call for that byte.
  FakeWindow window;
  ByteArray& mask = window.Panel(PanelId::kMask);
  mask = ByteArray(mask.data(), 54);
  testing::ExpectRuntimeError(1, [&] { RunReblendCommand(window); });
  EXPECT_EQ(window.pumps, 1);
}

}  // namespace
}  // namespace quorlin
