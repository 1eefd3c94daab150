#include "core/engine/composite_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/engine/key_mask.h"
#include "test_support.h"

namespace quorlin {
namespace {

using testing::SolidSnapshot;

// Four panels that show exactly the snapshot they were last given, and a
// log of the calls the commands make.
class FakeWindow : public CompositeWindow {
 public:
  FakeWindow() {
    panels_[PanelId::kBase] = SolidSnapshot(4, 3, 200, 100, 50);
    panels_[PanelId::kOverlay] = SolidSnapshot(4, 3, 0, 0, 255);
    panels_[PanelId::kMask] = SolidSnapshot(4, 3, 0, 0, 0);
    panels_[PanelId::kResult] = SolidSnapshot(4, 3, 255, 255, 255);
  }

  ByteArray TakeSnapshot(PanelId panel) override {
    log.push_back("snapshot " + Name(panel));
    return panels_[panel];
  }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override {
    log.push_back("set " + Name(panel));
    panels_[panel] = picture;
  }
  std::int32_t PanelWidth(PanelId) override { return 4; }
  std::int32_t PanelHeight(PanelId) override { return 3; }
  std::string ToleranceText() override { return tolerance; }
  ColorValue KeyColour() override { return 16711680; }
  void ProcessPendingEvents() override {
    ++pumps;
    if (on_pump) {
      auto once = std::move(on_pump);
      on_pump = nullptr;
      once();
    }
  }
  bool IsOpen() override { return open; }

  ByteArray& Panel(PanelId panel) { return panels_[panel]; }

  std::string tolerance = "100";
  bool open = true;
  int pumps = 0;
  std::function<void()> on_pump;
  std::vector<std::string> log;

 private:
  static std::string Name(PanelId panel) {
    return std::to_string(static_cast<int>(panel) + 1);
  }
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
  EXPECT_EQ(window.pumps, 36);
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
  FakeWindow window;
  window.on_pump = [&] { window.open = false; };
  RunCompositeCommand(window);
  EXPECT_EQ(window.log.back(), "snapshot 3");
  EXPECT_EQ(window.pumps, 36);  // the blend still runs to its end
}

}  // namespace
}  // namespace quorlin
