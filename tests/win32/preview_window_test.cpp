// The full-size preview in the Windows front-end, driven through its real
// windows and their messages: opened from the panels' menus and by
// double-click, re-keyed by its controls, zoomed and panned, switched
// between looks, updated by a drop on the main window, closed by Esc
// alone, and its export compared byte for byte with the core's full-size
// result.
#include "frontends/win32/preview_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/encode/picture_encoder.h"
#include "core/image/picture_part.h"
#include "core/image/subject.h"
#include "core/preview/preview_render.h"
#include "frontends/win32/colour_button.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/drop_target.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/preview_canvas.h"
#include "frontends/win32/wide_text.h"
#include "tests/win32/file_list_data.h"
#include "tests/win32/queued_task.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::FileListData;
using testing::QueuedTask;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return WideToUtf8(text);
}

bool SameImage(const Image& shown, const Image& expected) {
  if (shown.width != expected.width || shown.height != expected.height || shown.channels != expected.channels)
    return false;
  const std::size_t row = static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.channels);
  for (std::int32_t y = 0; y < shown.height; ++y)
    if (!std::equal(shown.Row(y), shown.Row(y) + row, expected.Row(y))) return false;
  return true;
}

// Pure blue around a red block in the middle third.
Image BlueWithARedBlock(std::int32_t width, std::int32_t height) {
  Image subject = *NewImage(width, height, 3);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const bool block = x > width / 3 && x < 2 * width / 3 && y > height / 3 && y < 2 * height / 3;
      subject.Row(y)[3 * x] = block ? 0 : 255;
      subject.Row(y)[3 * x + 2] = block ? 255 : 0;
    }
  return subject;
}

class Win32PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = MainWindow::Create(*form_);
    ASSERT_NE(window_, nullptr);
    window_->ShowCentred();
    folder_ = fs::temp_directory_path() / ("quorlin-preview-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    window_.reset();
    QueuedTask::Drain();  // the quit request that closing the window posted
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The preview, opened as a double-click on the result panel opens it.
  PreviewWindow* Open() {
    SendMessageW(window_->control("画板4"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    return window_->preview();
  }

  // Chooses the last entry of `panel`'s context menu from the keyboard.
  void ChooseLastMenuEntry(const char* panel) {
    const HWND hwnd = window_->control(panel);
    POINT at{20, 20};
    ClientToScreen(hwnd, &at);
    // The menu's own loop runs the task.
    QueuedTask::Post([this] {
      PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_UP, 0);
      PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    });
    SendMessageW(window_->hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
    Pump();
  }

  // Dispatches what waits, as the main loop does.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      window_->Dispatch(message);
    }
  }

  // Waits, dispatching, until the preview shows the frame of its latest
  // request.
  bool Settled(PreviewWindow* preview) {
    for (int i = 0; i < 3000; ++i) {
      Pump();
      if (preview->shown_generation() == preview->requested_generation()) return true;
      Sleep(10);
    }
    return false;
  }

  // A key pressed on `hwnd` with Ctrl held or not, through the main loop's
  // dispatch.
  void Press(HWND hwnd, WPARAM key, bool control = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message{hwnd, WM_KEYDOWN, key, 0, 0, {}};
    window_->Dispatch(message);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }

  // A combo box's choice, notified as the user's would be.
  static void Choose(HWND combo, int index) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }

  // Drops `subject`, as a PNG file, on the subject panel's slot.
  void DropSubject(const Image& subject) {
    const fs::path path = folder_ / L"subject.png";
    const EncodedFile bytes = *EncodePicture(subject, PictureFormat::kPng, kDefaultJpegQuality, PngEffort::kQuick);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto data = ComPtr<FileListData>::Adopt(FileListData::Create({path.wstring()}));
    DropTarget* slot = window_->drop_slot(2);
    DWORD effect = DROPEFFECT_COPY;
    slot->DragEnter(data.get(), 0, {0, 0}, &effect);
    effect = DROPEFFECT_COPY;
    slot->Drop(data.get(), 0, {0, 0}, &effect);
  }

  // The picture the core keys for the window's pictures at the preview's
  // settings, at the reduced size the preview shows.
  Image Expected(PreviewWindow* preview, PixelSize bound) {
    ReducedCopyCache cache;
    const ExportInputs inputs = window_->CurrentExportInputs();
    const ReducedCopyOutcome copy = cache.Get(inputs.scene, inputs.subject, bound);
    PreviewPicture picture = RenderPreview(*copy.copy, preview->Settings(), preview->Look());
    return std::move(*picture.image);
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
  fs::path folder_;
};

TEST_F(Win32PreviewTest, OpensFromBothPanelsMenusAndByDoubleClickAsOneWindow) {
  for (const char* panel : {"画板3", "画板4"}) {
    ChooseLastMenuEntry(panel);
    PreviewWindow* preview = window_->preview();
    ASSERT_NE(preview, nullptr) << panel;
    EXPECT_TRUE(IsWindowVisible(preview->hwnd()));
    EXPECT_EQ(TextOf(preview->hwnd()), "原尺寸预览");
    // Its own resizable window, owned by the main window, not a child.
    EXPECT_EQ(GetWindow(preview->hwnd(), GW_OWNER), window_->hwnd());
    EXPECT_TRUE(GetWindowLongW(preview->hwnd(), GWL_STYLE) & WS_THICKFRAME);
    ASSERT_TRUE(Settled(preview));
    ASSERT_TRUE(preview->canvas().image().has_value());
    EXPECT_TRUE(preview->canvas().fitted());
    // A double-click on the result panel raises the same window.
    EXPECT_EQ(Open(), preview);

    // Esc closes the preview, never the main window; it opens again at the
    // size it was left at.
    SetWindowPos(preview->hwnd(), nullptr, 0, 0, 760, 640, SWP_NOMOVE | SWP_NOZORDER);
    Press(preview->canvas().hwnd(), VK_ESCAPE);
    Pump();
    EXPECT_EQ(window_->preview(), nullptr);
    EXPECT_TRUE(window_->IsOpen());
    EXPECT_TRUE(IsWindowVisible(window_->hwnd()));
    PreviewWindow* again = Open();
    ASSERT_NE(again, nullptr);
    RECT outer;
    GetWindowRect(again->hwnd(), &outer);
    EXPECT_EQ(outer.right - outer.left, 760);
    EXPECT_EQ(outer.bottom - outer.top, 640);
    SendMessageW(again->hwnd(), WM_CLOSE, 0, 0);
    Pump();
  }
  // A single click on the result panel opens nothing.
  SendMessageW(window_->control("画板4"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(window_->control("画板4"), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(window_->preview(), nullptr);
}

TEST_F(Win32PreviewTest, EveryControlRekeysToTheCoresReducedComposite) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(Settled(preview));
  // The start pictures are smaller than any screen: the reduced copy is
  // the picture itself.
  const PixelSize bound = preview->canvas().full();

  const std::function<void()> changes[] = {
      [&] { SendMessageW(preview->auto_key(), BM_CLICK, 0, 0); },
      [&] { preview->key_colour().set_colour_value(0x00FF00); },
      [&] { Choose(preview->keyer(), 1); },
      [&] { SetWindowTextW(preview->tolerance(), L"40"); },
      [&] { SendMessageW(preview->despill(), BM_CLICK, 0, 0); },
      [&] { Choose(preview->fit(), 3); },
      [&] { Choose(preview->keyer(), 0); },
      [&] { SendMessageW(preview->auto_clips(), BM_CLICK, 0, 0); },
      [&] { SetWindowTextW(preview->clip_low(), L"20"); },
      [&] { SetWindowTextW(preview->spill(), L"30"); },
      [&] { Press(preview->spill(), VK_DOWN); },  // the arrows, from the keyboard
      [&] { Press(preview->canvas().hwnd(), 'A'); },
      [&] { Press(preview->fit(), 'X'); },
  };
  int change = 0;
  for (const auto& make : changes) {
    const std::uint64_t before = preview->requested_generation();
    make();
    EXPECT_GT(preview->requested_generation(), before) << "change " << change;
    ASSERT_TRUE(Settled(preview));
    ASSERT_TRUE(preview->canvas().image().has_value());
    EXPECT_TRUE(SameImage(*preview->canvas().image(), Expected(preview, bound))) << "change " << change;
    ++change;
  }
  EXPECT_EQ(preview->Look(), PreviewLook::kCutOut);
  const FullSizeSettings settings = preview->Settings();
  EXPECT_EQ(settings.keyer, Keyer::kScreen);
  EXPECT_EQ(settings.screen.clip_low, 200);
  EXPECT_EQ(settings.screen.clip_high, 900);
  EXPECT_EQ(settings.screen.spill, 29);
  EXPECT_EQ(settings.fit, FitMode::kTile);
  EXPECT_TRUE(settings.despill);
  EXPECT_EQ(settings.tolerance_text_gbk, "40");
  EXPECT_FALSE(settings.auto_key);
  // The window rule's tolerance stays in its place, disabled for the
  // screen keyer.
  EXPECT_TRUE(IsWindowVisible(preview->tolerance()));
  EXPECT_FALSE(IsWindowEnabled(preview->tolerance()));
  EXPECT_TRUE(IsWindowEnabled(preview->spill()));
  // A letter typed into a text box stays there.
  const std::uint64_t before = preview->requested_generation();
  Press(preview->tolerance(), 'C');
  EXPECT_EQ(preview->Look(), PreviewLook::kCutOut);
  EXPECT_EQ(preview->requested_generation(), before);
}

// The colour a window shows at one of its points, as painted.
COLORREF PaintedAt(HWND hwnd, int x, int y) {
  const HDC dc = GetDC(hwnd);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return colour;
}

TEST_F(Win32PreviewTest, ZoomAndPanFollowTheWheelKeysAndDragsAndPaintSharpPixels) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  SetWindowPos(preview->hwnd(), nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(Settled(preview));
  PreviewCanvas& canvas = preview->canvas();
  const HWND hwnd = canvas.hwnd();
  RECT client;
  GetClientRect(hwnd, &client);
  const double fitted = canvas.view().scale;

  POINT at{10, 10};
  ClientToScreen(hwnd, &at);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 3 * WHEEL_DELTA), MAKELPARAM(at.x, at.y));
  EXPECT_GT(canvas.view().scale, fitted);
  EXPECT_FALSE(canvas.fitted());

  Press(hwnd, '1');
  EXPECT_DOUBLE_EQ(canvas.view().scale, 1.0);
  canvas.Zoom(3, 0, 0);  // 3 x
  ASSERT_DOUBLE_EQ(canvas.view().scale, 3.0);
  const PreviewView before = canvas.view();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 170));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(150, 170));
  EXPECT_DOUBLE_EQ(canvas.view().left, before.left - 50);
  EXPECT_DOUBLE_EQ(canvas.view().top, before.top - 30);

  // Each picture pixel a sharp 3 x 3 block, as the core's geometry places
  // it; from 100 % up the picture was keyed at its own size.
  ASSERT_TRUE(Settled(preview));
  const Image& image = *canvas.image();
  ASSERT_EQ(image.width, canvas.full().width);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  for (const POINT point : {POINT{1, 1}, POINT{100, 57}, POINT{client.right / 2, client.bottom / 2},
                            POINT{client.right - 2, client.bottom - 2}}) {
    const std::int32_t x = *SourceColumn(canvas.view(), point.x, canvas.full().width);
    const std::int32_t y = *SourceRow(canvas.view(), point.y, canvas.full().height);
    const std::uint8_t* pixel = image.Row(y) + 3 * x;
    EXPECT_EQ(PaintedAt(hwnd, point.x, point.y), RGB(pixel[2], pixel[1], pixel[0])) << point.x << "," << point.y;
  }

  Press(hwnd, '0', /*control=*/true);
  EXPECT_TRUE(canvas.fitted());
  EXPECT_DOUBLE_EQ(canvas.view().scale, FitView(canvas.full(), {client.right, client.bottom}).scale);

  // The view's keys work with the focus elsewhere too, but not while a
  // box is typing them.
  canvas.Zoom(2, 0, 0);
  ASSERT_GT(canvas.view().scale, 1.0);
  Press(preview->looks(), '1');
  EXPECT_DOUBLE_EQ(canvas.view().scale, 1.0);
  canvas.Zoom(2, 0, 0);
  const double zoomed = canvas.view().scale;
  Press(preview->tolerance(), '1');
  EXPECT_DOUBLE_EQ(canvas.view().scale, zoomed);
  // A number box keeps its digits but leaves the looks' letters; a list
  // keeps nothing of them.
  Press(preview->spill(), '1');
  EXPECT_DOUBLE_EQ(canvas.view().scale, zoomed);
  Press(preview->spill(), 'A');
  EXPECT_EQ(preview->Look(), PreviewLook::kAlpha);
  Press(preview->fit(), '1');
  EXPECT_DOUBLE_EQ(canvas.view().scale, 1.0);
  // The status line tells the zoom.
  ASSERT_TRUE(Settled(preview));
  EXPECT_NE(TextOf(preview->status()).find("100%"), std::string::npos) << TextOf(preview->status());
  Press(preview->fit(), '0');
  EXPECT_NE(TextOf(preview->status()).find("适合窗口"), std::string::npos) << TextOf(preview->status());
}

// Changing the keyer moves nothing, and a number's arrows are joined to
// its box's right edge as one control.
TEST_F(Win32PreviewTest, TheLayoutStaysWhenTheKeyerChangesAndArrowsJoinTheirBoxes) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  const auto places = [preview] {
    std::vector<RECT> rects;
    for (HWND hwnd : {preview->canvas().hwnd(), preview->keyer(), preview->tolerance(), preview->clip_low(),
                      preview->spill(), preview->fit(), preview->export_button()}) {
      RECT rect;
      GetWindowRect(hwnd, &rect);
      rects.push_back(rect);
    }
    return rects;
  };
  const auto same = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!EqualRect(&a[i], &b[i])) return false;
    return true;
  };
  const std::vector<RECT> before = places();
  Choose(preview->keyer(), 1);
  Pump();
  EXPECT_TRUE(same(places(), before));
  EXPECT_TRUE(IsWindowEnabled(preview->tolerance()));
  EXPECT_FALSE(IsWindowEnabled(preview->clip_low()));

  RECT box, arrows;
  GetWindowRect(preview->clip_low(), &box);
  GetWindowRect(preview->clip_low_arrows(), &arrows);
  // Joined as one control, the arrows sit over the box's border.
  EXPECT_LE(arrows.left, box.right);
  EXPECT_GE(arrows.left, box.right - 4);
  EXPECT_EQ(arrows.top, box.top);
  EXPECT_GT(arrows.right - arrows.left, 0);
  EXPECT_EQ(TextOf(preview->keyer()), "按原窗口规则");
}

// What the user sets in the preview lasts for the session, and a key
// picked there is the main window's key too.
TEST_F(Win32PreviewTest, SettingsLastForTheSessionAndReachThePicker) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(SendMessageW(preview->auto_key(), BM_GETCHECK, 0, 0), BST_CHECKED);  // the key starts automatic
  EXPECT_FALSE(IsWindowEnabled(preview->key_colour().hwnd()));
  Choose(preview->fit(), 3);
  SendMessageW(preview->auto_clips(), BM_CLICK, 0, 0);
  SetWindowTextW(preview->clip_high(), L"70");
  SendMessageW(preview->auto_key(), BM_CLICK, 0, 0);
  preview->key_colour().set_colour_value(0x00FF00);
  EXPECT_EQ(window_->KeyColour(), ColourValue{0x00FF00});
  SendMessageW(preview->hwnd(), WM_CLOSE, 0, 0);
  Pump();
  ASSERT_EQ(window_->preview(), nullptr);

  preview = Open();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(SendMessageW(preview->fit(), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(preview->auto_clips(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(TextOf(preview->clip_high()), "70");
  EXPECT_EQ(SendMessageW(preview->auto_key(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(preview->key_colour().colour_value(), ColourValue{0x00FF00});
  EXPECT_EQ(preview->Settings().screen.clip_high, 700);
  EXPECT_EQ(preview->Settings().fit, FitMode::kTile);
  // The main window keeps them for the panels' exports.
  EXPECT_EQ(window_->preview_settings().ToFullSize().screen.clip_high, 700);
}

TEST_F(Win32PreviewTest, ExportWritesTheCoresFullSizeResultOfTheLookShown) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  Choose(preview->keyer(), 1);
  SetWindowTextW(preview->tolerance(), L"80");
  std::vector<ExportNotice> notices;
  preview->show_notice = [&notices](const ExportNotice& notice) { notices.push_back(notice); };
  const char looks[] = {'C', 'A', 'X'};
  for (int look = 0; look < 3; ++look) {
    Press(preview->canvas().hwnd(), static_cast<WPARAM>(looks[look]));
    const fs::path path = folder_ / ("预览 " + std::to_string(look) + ".png");
    std::vector<ExportKind> asked;
    preview->ask_file_name = [&](ExportKind kind) {
      asked.push_back(kind);
      return std::optional<std::string>(WideToUtf8(path.wstring()));
    };
    SendMessageW(preview->export_button(), BM_CLICK, 0, 0);
    EXPECT_TRUE(preview->exporting());
    EXPECT_FALSE(IsWindowEnabled(preview->hwnd()));
    EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));  // the main window keeps working
    for (int i = 0; i < 3000 && notices.size() < static_cast<std::size_t>(look + 1); ++i) {
      Pump();
      Sleep(10);
    }
    ASSERT_EQ(notices.size(), static_cast<std::size_t>(look + 1));
    ASSERT_EQ(notices.back().icon, ExportNotice::Icon::kInformation) << notices.back().text;
    EXPECT_TRUE(IsWindowEnabled(preview->hwnd()));
    const ExportKind kinds[] = {ExportKind::kComposite, ExportKind::kMask, ExportKind::kCutOut};
    EXPECT_EQ(asked, std::vector<ExportKind>{kinds[look]});

    const ExportedPicture expected =
        MakeExportPicture(window_->CurrentExportInputs(), preview->Settings(), ExportShapeOf(preview->Look()));
    ASSERT_TRUE(expected.image);
    EXPECT_EQ(ReadFile(path), *EncodePicture(*expected.image, PictureFormat::kPng, kDefaultJpegQuality,
                                             PngEffort::kQuick))
        << "look " << look;
  }
  // The cut-out as JPEG is laid over white, as quorlin-cli writes it, and
  // the box says so instead of a false "out of memory".
  const fs::path jpeg = folder_ / L"抠像.jpg";
  preview->ask_file_name = [&](ExportKind) { return std::optional<std::string>(WideToUtf8(jpeg.wstring())); };
  SendMessageW(preview->export_button(), BM_CLICK, 0, 0);
  for (int i = 0; i < 3000 && notices.size() < 4; ++i) {
    Pump();
    Sleep(10);
  }
  ASSERT_EQ(notices.size(), 4u);
  ASSERT_EQ(notices.back().icon, ExportNotice::Icon::kInformation) << notices.back().text;
  EXPECT_NE(notices.back().text.find(kExportFlattenedNote), std::string::npos);
  const ExportedPicture cut = MakeExportPicture(window_->CurrentExportInputs(), preview->Settings(), ExportShape::kCutOut);
  ASSERT_TRUE(cut.image);
  EXPECT_EQ(ReadFile(jpeg), *EncodePicture(*OverWhite(*cut.image), PictureFormat::kJpeg));

  // A cancelled dialog writes nothing.
  preview->ask_file_name = [](ExportKind) { return std::optional<std::string>(); };
  SendMessageW(preview->export_button(), BM_CLICK, 0, 0);
  EXPECT_FALSE(preview->exporting());
}

// A subject larger than the screen: the preview keys a reduced copy while
// it fits the picture in, and from 100 % up the part of the picture it
// shows, which is that part of the full-size composite the export writes.
TEST_F(Win32PreviewTest, From100PercentUpThePartShownIsKeyedAtItsOwnSize) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  const PixelSize big{GetSystemMetrics(SM_CXSCREEN) * 3 / 2, GetSystemMetrics(SM_CYSCREEN) * 3 / 2};
  DropSubject(BlueWithARedBlock(big.width, big.height));
  ASSERT_TRUE(Settled(preview));
  ASSERT_EQ(preview->canvas().full().width, big.width);
  EXPECT_LT(preview->canvas().image()->width, big.width);
  EXPECT_EQ(preview->canvas().part(), (PicturePart{0, 0, big.width, big.height}));

  const ExportedPicture full =
      MakeExportPicture(window_->CurrentExportInputs(), preview->Settings(), ExportShape::kComposite);
  ASSERT_TRUE(full.image);
  const auto expect_keyed_part = [&] {
    const PicturePart part = preview->canvas().part();
    EXPECT_TRUE(Holds(part, preview->canvas().Visible()));
    EXPECT_LT(part.width, big.width);
    const Image& shown = *preview->canvas().image();
    EXPECT_TRUE(SameImage(shown, *CopyPart(*full.image, part)));
  };
  Press(preview->canvas().hwnd(), '1');
  ASSERT_TRUE(Settled(preview));
  expect_keyed_part();

  // A short pan stays inside the keyed part; a long one keys another.
  const std::uint64_t before = preview->requested_generation();
  preview->canvas().Pan(-10, -5);
  EXPECT_EQ(preview->requested_generation(), before);
  preview->canvas().Pan(-big.width, -big.height);
  EXPECT_GT(preview->requested_generation(), before);
  ASSERT_TRUE(Settled(preview));
  expect_keyed_part();

  Press(preview->canvas().hwnd(), '0');
  ASSERT_TRUE(Settled(preview));
  EXPECT_LT(preview->canvas().image()->width, big.width);
}

TEST_F(Win32PreviewTest, ADropOnTheMainWindowUpdatesTheOpenPreview) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(Settled(preview));
  const PixelSize start = preview->canvas().full();

  DropSubject(BlueWithARedBlock(90, 70));  // a subject of another size

  ASSERT_TRUE(Settled(preview));
  EXPECT_NE(preview->canvas().full().width, start.width);
  EXPECT_EQ(preview->canvas().full().width, 90);
  EXPECT_TRUE(SameImage(*preview->canvas().image(), Expected(preview, {90, 70})));
}

TEST_F(Win32PreviewTest, ThePickToolTakesTheSubjectsColourUnderTheClick) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  Press(preview->canvas().hwnd(), 'A');  // the mask: the pick still reads the subject
  ASSERT_TRUE(Settled(preview));
  PreviewCanvas& canvas = preview->canvas();
  const PreviewView view = canvas.view();
  const POINT corner{static_cast<int>(view.left) + 1, static_cast<int>(view.top) + 1};

  Outcome<Subject> subject = DecodeSubject(window_->CurrentExportInputs().subject.bytes());
  ASSERT_TRUE(subject);
  const std::int32_t x = *SourceColumn(view, corner.x, canvas.full().width);
  const std::int32_t y = *SourceRow(view, corner.y, canvas.full().height);
  const std::uint8_t* pixel = subject->bgr.Row(y) + 3 * x;
  const ColourValue expected = pixel[2] | pixel[1] << 8 | pixel[0] << 16;

  const auto click = [&] {
    SendMessageW(canvas.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(corner.x, corner.y));
    SendMessageW(canvas.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(corner.x, corner.y));
  };
  preview->key_colour().set_colour_value(0x010203);
  const std::uint64_t before = preview->requested_generation();
  SendMessageW(preview->pick(), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(preview->pick(), BM_GETCHECK, 0, 0), BST_CHECKED);
  click();
  EXPECT_EQ(preview->key_colour().colour_value(), expected);
  // A picked key replaces the automatic one, and is the main window's key.
  EXPECT_EQ(SendMessageW(preview->auto_key(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(window_->KeyColour(), expected);
  EXPECT_EQ(SendMessageW(preview->pick(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_GT(preview->requested_generation(), before);  // the new key is keyed at once
  // Without the tool a click starts a drag and picks nothing.
  preview->key_colour().set_colour_value(0x123456);
  click();
  EXPECT_EQ(preview->key_colour().colour_value(), ColourValue{0x123456});
}

TEST_F(Win32PreviewTest, ClosingTheMainWindowClosesThePreview) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  const HWND hwnd = preview->hwnd();
  SendMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window_->preview(), nullptr);
  EXPECT_EQ(QueuedTask::Drain(), 0);  // the program ends as it did without a preview
}

TEST_F(Win32PreviewTest, TabPassesOverHiddenAndDisabledControlsAndThePictureIsNamed) {
  PreviewWindow* preview = Open();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(Settled(preview));
  // The screen keyer disables the tolerance; automatic clips disable theirs.
  SetFocus(preview->keyer());
  Press(preview->keyer(), VK_TAB);
  EXPECT_EQ(GetFocus(), preview->auto_clips());
  Press(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), preview->spill());
  SetFocus(preview->fit());
  Press(preview->fit(), VK_TAB);
  EXPECT_EQ(GetFocus(), preview->export_button());
  Press(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), preview->looks());  // around to the first
  // The picture tells its look, as its text, which screen readers read.
  EXPECT_EQ(TextOf(preview->canvas().hwnd()), "合成图");
  Press(preview->canvas().hwnd(), 'A');
  ASSERT_TRUE(Settled(preview));
  EXPECT_EQ(TextOf(preview->canvas().hwnd()), "蒙版");
}

}  // namespace
}  // namespace quorlin
