// The start state's composite, pinned to bytes: every build of the core, on
// every platform, must give these four panels for a press of 按钮1 right
// after the start. The front-ends' window tests save their panels and
// compare them with the same files, so the programs on Linux and Windows
// write identical bytes.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "core/engine/composite_commands.h"
#include "core/form/main_form.h"

namespace quorlin {
namespace {

// The four panels of the form without any window.
class FormPanels : public CompositeWindow {
 public:
  explicit FormPanels(const MainForm& form)
      : panels_{*CreateFormPanel(form, "画板1"), *CreateFormPanel(form, "画板2"), *CreateFormPanel(form, "画板3"),
                *CreateFormPanel(form, "画板4")},
        key_(form.initial_key_colour) {}

  ByteArray TakeSnapshot(PanelId panel) override { return Panel(panel).TakeSnapshot(); }
  void SetBackgroundPicture(PanelId panel, const ByteArray& picture) override {
    Panel(panel).SetBackgroundPicture(picture);
  }
  std::int32_t PanelWidth(PanelId panel) override { return Panel(panel).Width(); }
  std::int32_t PanelHeight(PanelId panel) override { return Panel(panel).Height(); }
  std::string ToleranceText() override { return "100"; }
  ColorValue KeyColour() override { return key_; }
  void ProcessPendingEvents() override {}
  bool IsOpen() override { return true; }

 private:
  DrawPanel& Panel(PanelId panel) { return panels_[static_cast<int>(panel)]; }

  std::array<DrawPanel, 4> panels_;
  ColorValue key_;
};

ByteArray ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_TEST_DATA) + "/start_state/" + name, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ByteArray(bytes);
}

TEST(StartState, CompositeGivesTheFourSavedFiles) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  FormPanels window(*form);
  RunCompositeCommand(window);
  // 1.jpg to 4.jpg hold 画板1 to 画板4: the start scene, the start subject,
  // the mask and the result.
  for (int panel = 0; panel < 4; ++panel) {
    const std::string name = std::to_string(panel + 1) + ".jpg";
    const ByteArray expected = ReadFixture(name);
    ASSERT_EQ(expected.size(), 34998u) << name;
    EXPECT_TRUE(window.TakeSnapshot(static_cast<PanelId>(panel)) == expected) << name;
  }
}

}  // namespace
}  // namespace quorlin
