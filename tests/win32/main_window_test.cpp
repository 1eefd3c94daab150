// The Windows main window in this process, driven through its own
// messages: the same behaviours the Linux window tests show.
#include "frontends/win32/main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>

#include "core/engine/blend.h"
#include "core/engine/key_mask.h"
#include "core/engine/panel_snapshot.h"
#include "core/form/accessible_names.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/panel_view.h"
#include "frontends/win32/pick_key_colour_menu.h"
#include "frontends/win32/wide_text.h"
#include "tests/win32/queued_task.h"

namespace quorlin {
namespace {

using testing::QueuedTask;

constexpr ColourValue kPureBlue = 16711680;

bool AllPixelBytesAre(const ByteArray& snapshot, std::uint8_t value) {
  return snapshot.length() == 34998 &&
         std::all_of(snapshot.data() + 54, snapshot.data() + snapshot.size(), [&](auto b) { return b == value; });
}

std::string TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return WideToUtf8(text);
}

RECT PlaceInParent(HWND hwnd) {
  RECT place;
  GetWindowRect(hwnd, &place);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

class Win32MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = MainWindow::Create(*form_);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    window_.reset();
    QueuedTask::Drain();  // the quit request that closing the window posted
  }

  ByteArray Snapshot(PanelId panel) { return window_->TakeSnapshot(panel); }
  void Click(const char* name) { SendMessageW(window_->control(name), BM_CLICK, 0, 0); }
  void SetTolerance(const wchar_t* text) { SetWindowTextW(window_->control("编辑框容错率"), text); }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(Win32MainWindowTest, ControlsStandWhereTheFormPutsThem) {
  ASSERT_EQ(form_->controls.size(), 24u);
  ASSERT_EQ(window_->scale().dpi(), 96) << "the places below are the form's at 96 dpi";
  RECT client;
  GetClientRect(window_->hwnd(), &client);
  for (const ControlSpec& control : form_->controls) {
    if (control.kind == ControlKind::kDropTarget) continue;
    const HWND hwnd = window_->control(control.name);
    ASSERT_NE(hwnd, nullptr) << control.name;
    const RECT place = PlaceInParent(hwnd);
    EXPECT_EQ(place.left, control.left) << control.name;
    EXPECT_EQ(place.top, control.top) << control.name;
    EXPECT_EQ(place.right - place.left, control.width) << control.name;
    EXPECT_EQ(place.bottom - place.top, control.height) << control.name;
    if (control.kind == ControlKind::kButton || control.kind == ControlKind::kLabel) {
      EXPECT_EQ(TextOf(hwnd), control.text) << control.name;
    }
  }
  // A save button stands above the label it overlaps.
  EXPECT_EQ(ChildWindowFromPointEx(window_->hwnd(), {100, 130}, CWP_SKIPINVISIBLE), window_->control("按钮4"));
  EXPECT_EQ(TextOf(window_->control("编辑框容错率")), "100");
  EXPECT_EQ(window_->KeyColour(), kPureBlue);
  EXPECT_EQ(TextOf(window_->hwnd()), form_->caption);

  // A fixed frame of the form's outer size, with a caption and close only.
  window_->ShowCentred();
  const LONG style = GetWindowLongW(window_->hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongW(window_->hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  RECT outer;
  GetWindowRect(window_->hwnd(), &outer);
  EXPECT_EQ(outer.right - outer.left, 538);
  EXPECT_EQ(outer.bottom - outer.top, 352);
  // Centred on the primary screen.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 538) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 352) / 2);
}

TEST_F(Win32MainWindowTest, ADensityChangeScalesControlsAndPanelsByWholeFactors) {
  RECT suggested{0, 0, 2 * 538, 2 * 352};
  SendMessageW(window_->hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  const RECT button = PlaceInParent(window_->control("按钮1"));
  EXPECT_EQ(button.left, 48);
  EXPECT_EQ(button.top, 368);
  EXPECT_EQ(button.right - button.left, 352);
  // Each panel pixel a sharp 2 x 2 block; the snapshot stays 112 x 104.
  const RECT panel = PlaceInParent(window_->control("画板2"));
  EXPECT_EQ(panel.left, 256);
  EXPECT_EQ(panel.right - panel.left, 224);
  EXPECT_EQ(panel.bottom - panel.top, 208);
  EXPECT_EQ(window_->panel_view(PanelId::kOverlay).factor(), 2);
  EXPECT_EQ(Snapshot(PanelId::kOverlay).length(), 34998);
}

TEST_F(Win32MainWindowTest, StartsWithTheStartPictures) {
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), 0));
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
  EXPECT_FALSE(AllPixelBytesAre(Snapshot(PanelId::kBase), 255));
  const ByteArray overlay = Snapshot(PanelId::kOverlay);
  const std::int64_t blue = SnapshotPixelPosition(112, 104, 0, 2);
  EXPECT_GT(overlay.At(blue), 240);
  EXPECT_LT(overlay.At(blue + 2), 15);
}

TEST_F(Win32MainWindowTest, CompositeOfTheStartPicturesIsTheEnginesResult) {
  const ByteArray base = Snapshot(PanelId::kBase);
  const ByteArray overlay = Snapshot(PanelId::kOverlay);
  const ByteArray mask = BuildKeyMask(overlay, "100", kPureBlue, 112, 104);
  const ByteArray expected = BlendByMask(base, overlay, mask, [] {});

  Click("按钮1");
  EXPECT_TRUE(Snapshot(PanelId::kMask) == mask);
  EXPECT_TRUE(Snapshot(PanelId::kResult) == expected);

  // Blending again through a black-and-white mask changes nothing.
  Click("按钮2");
  EXPECT_TRUE(Snapshot(PanelId::kResult) == expected);
}

TEST_F(Win32MainWindowTest, ToleranceTextReachesTheEngineAsGbk) {
  struct Case { const wchar_t* text; PanelId result_equals; std::uint8_t mask_byte; };
  for (const Case c : {Case{L"0", PanelId::kOverlay, 255}, Case{L"abc", PanelId::kOverlay, 255},
                       Case{L"256", PanelId::kBase, 0}, Case{L"\uFF12\uFF15\uFF16", PanelId::kBase, 0}}) {
    SetTolerance(c.text);
    Click("按钮1");
    EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), c.mask_byte)) << WideToUtf8(c.text);
    EXPECT_TRUE(Snapshot(PanelId::kResult) == Snapshot(c.result_equals)) << WideToUtf8(c.text);
  }
  // Full-width digits are two GBK bytes each, whatever the system's code page.
  SetTolerance(L"\uFF12\uFF15\uFF16");
  EXPECT_EQ(window_->ToleranceText(), "\xA3\xB2\xA3\xB5\xA3\xB6");
  SetTolerance(L"1\u0E01");  // a Thai letter has no GBK spelling
  EXPECT_EQ(window_->ToleranceText(), "1?");
}

TEST_F(Win32MainWindowTest, ReblendBeforeAnyCompositeKeepsTheResultWhite) {
  Click("按钮2");
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
}

TEST_F(Win32MainWindowTest, APressDuringTheBlendRunsNestedAndTheFirstPressSetsTheResultLast) {
  bool nested_ran = false;
  SetTolerance(L"0");  // the outer press: all overlay
  QueuedTask::Post([&] {
    SetTolerance(L"256");  // the nested press: all base
    Click("按钮1");
    nested_ran = true;
  });
  Click("按钮1");
  ASSERT_TRUE(nested_ran);
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kMask), 0));            // the nested mask, set later
  EXPECT_TRUE(Snapshot(PanelId::kResult) == Snapshot(PanelId::kOverlay));  // the outer result, set last
}

TEST_F(Win32MainWindowTest, ClosingDuringTheBlendDropsTheResultAndLeavesTheQuitForTheMainLoop) {
  window_->ShowCentred();
  bool closed = false;
  QueuedTask::Post([&] {
    SendMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
    closed = true;
  });
  Click("按钮1");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_EQ(window_->hwnd(), nullptr);
  EXPECT_TRUE(AllPixelBytesAre(Snapshot(PanelId::kResult), 255));
  // The quit request waits, with code 0, for the main loop.
  EXPECT_EQ(QueuedTask::Drain(), 0);
}

TEST_F(Win32MainWindowTest, TabWrapsAroundTheFocusOrderAndEscCloses) {
  window_->ShowCentred();
  EXPECT_EQ(GetFocus(), window_->control("按钮1"));

  auto press = [&](WPARAM key, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
    window_->Dispatch(message);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  std::vector<std::string> visited;
  for (int i = 0; i < 12; ++i) {
    press(VK_TAB, false);
    const HWND focused = GetFocus();
    std::string name = "?";
    for (const std::string& candidate : form_->focus_order)
      if (window_->control(candidate) == focused) name = candidate;
    visited.push_back(name);
  }
  std::vector<std::string> expected(form_->focus_order.begin() + 1, form_->focus_order.end());
  expected.push_back("按钮1");
  EXPECT_EQ(visited, expected);
  press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), window_->control("按钮11"));

  SetFocus(window_->control("编辑框容错率"));
  press(VK_ESCAPE, false);
  EXPECT_EQ(QueuedTask::Drain(), 0);
  EXPECT_FALSE(window_->IsOpen());
}

TEST_F(Win32MainWindowTest, TheColourButtonShowsAndReportsItsColour) {
  ColourButton& picker = window_->colour_button();
  EXPECT_EQ(picker.colour_value(), kPureBlue);
  EXPECT_EQ(picker.ShownTooltip(), L"#0000FF");
  picker.set_colour_value(0x00FF00);
  EXPECT_EQ(window_->KeyColour(), 0x00FF00);
  // The tooltip follows each new colour, red first.
  EXPECT_EQ(picker.ShownTooltip(), L"#00FF00");
  picker.set_colour_value(62 | (173 << 8) | (81 << 16));
  EXPECT_EQ(picker.ShownTooltip(), L"#3EAD51");
  picker.set_colour_value(0x00FF00);
  // The engine masks by the colour the button shows.
  Click("按钮1");
  EXPECT_TRUE(Snapshot(PanelId::kMask) == BuildKeyMask(Snapshot(PanelId::kOverlay), "100", 0x00FF00, 112, 104));
}

TEST_F(Win32MainWindowTest, RightClickingTheSubjectOffersItsColourAsTheKeyColour) {
  window_->ShowCentred();
  const HWND subject = window_->control("画板2");
  const ColourValue expected = *window_->draw_panel(PanelId::kOverlay).PixelColour(56, 60);
  ASSERT_NE(expected, window_->KeyColour());
  POINT at{56, 60};
  ClientToScreen(subject, &at);
  // The menu's own loop runs the task, which chooses its one entry.
  bool chosen = false;
  QueuedTask::Post([&] {
    PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    chosen = true;
  });
  SendMessageW(window_->hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(subject), MAKELPARAM(at.x, at.y));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(window_->KeyColour(), expected);
  // The other panels offer nothing; a point outside the panel takes nothing.
  window_->pick_key_colour_menu().PickAt({-1, 5});
  window_->pick_key_colour_menu().PickAt({500, 5});
  EXPECT_EQ(window_->KeyColour(), expected);
}

// What a screen reader hears as a control's name.
std::string AccessibleName(HWND hwnd) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&object))))
    return {};
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  std::string name;
  if (object->get_accName(self, &text) == S_OK && text != nullptr) name = WideToUtf8(text);
  SysFreeString(text);
  object->Release();
  return name;
}

// The panels carry their names themselves. The other controls' names,
// roles and descriptions go through the system's annotation service, which
// Wine does not consult, so only Windows itself shows them.
TEST_F(Win32MainWindowTest, PanelsAreNamedForScreenReadersFromTheFormsTable) {
  for (const char* panel : {"画板1", "画板2", "画板3", "画板4"})
    EXPECT_EQ(AccessibleName(window_->control(panel)), FindAccessibleControl(panel)->name) << panel;
}

// A caption too long for its button wraps onto several lines instead of
// being clipped.
TEST_F(Win32MainWindowTest, PushButtonsWrapLongCaptions) {
  for (const ControlSpec& control : form_->controls) {
    if (control.kind != ControlKind::kButton) continue;
    const LONG_PTR style = GetWindowLongPtrW(window_->control(control.name), GWL_STYLE);
    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << control.name;
    EXPECT_NE(style & BS_MULTILINE, 0) << control.name;
  }
}

// Access violations raised on this thread; the system swallows those of a
// window procedure that it calls back, so a test must look for itself.
LONG access_violations = 0;
LONG CALLBACK CountAccessViolation(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++access_violations;
  return EXCEPTION_CONTINUE_SEARCH;
}

// A control that cannot be created (a panel the form gives no settings for)
// fails the window's creation: first of all controls, before the drop slots
// exist, or last, after them. The half-made window must go without a fault
// and without a quit request, as the error report shown next would close
// at once on finding one.
TEST(Win32MainWindowCreation, AFailedCreationLeavesNoQuitRequestBehind) {
  const ControlSpec refused{ControlKind::kDrawPanel, "画板9", 0, 0, 10, 10, ""};
  for (const bool made_first : {true, false}) {
    QueuedTask::Drain();
    MainForm form = *ReadMainForm();
    // The window makes the controls from the form's last row to its first.
    form.controls.insert(made_first ? form.controls.end() : form.controls.begin(), refused);
    access_violations = 0;
    void* const handler = AddVectoredExceptionHandler(1, CountAccessViolation);
    EXPECT_EQ(MainWindow::Create(form), nullptr) << made_first;
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(access_violations, 0) << made_first;
    EXPECT_EQ(QueuedTask::Drain(), -1) << "a quit request, made first: " << made_first;
  }
}

}  // namespace
}  // namespace quorlin
