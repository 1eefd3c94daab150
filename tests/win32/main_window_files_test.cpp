// The Windows main window with files: pictures dropped onto its panels
// through its OLE drop slots, panels saved with its "写出" buttons, and
// the full-size export of the files the panels were given.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "core/engine/panel_snapshot.h"
#include "core/form/full_size_export.h"
#include "core/picture/decoder.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/drop_target.h"
#include "frontends/win32/export_save_dialog.h"
#include "frontends/win32/full_size_export_menu.h"
#include "frontends/win32/main_window.h"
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

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return MakePanelSnapshot(width, height, rgb).bytes();
}

std::array<int, 3> PixelAt(const ByteArray& snapshot, int x, int y) {
  const std::int64_t blue = SnapshotPixelPosition(112, 104, x, y);
  return {snapshot.At(blue + 2), snapshot.At(blue + 1), snapshot.At(blue)};
}

// The dialog box this thread shows now; other programs' boxes do not count.
HWND ThisThreadsDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(result) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A fresh folder that becomes the working folder for the test, as the
// program's folder is for the program.
class WorkingFolder {
 public:
  WorkingFolder() : previous_(fs::current_path()) {
    wchar_t name[32];
    swprintf(name, 32, L"quorlin-win32-%lu", GetCurrentProcessId());
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~WorkingFolder() {
    fs::current_path(previous_);
    for (const auto& entry : fs::directory_iterator(path_))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = MainWindow::Create(*ReadMainForm());
    ASSERT_NE(window_, nullptr);
    start_base_ = window_->TakeSnapshot(PanelId::kBase);
    WriteFile(folder_.path() / L"红色 图片.bmp", SolidBmp(20, 10, 250, 0, 0));
    WriteFile(folder_.path() / L"green.bmp", SolidBmp(5, 5, 0, 200, 0));
  }
  void TearDown() override {
    window_.reset();
    QueuedTask::Drain();
  }

  // Drags `data` over drop slot `slot` and drops it with `keys` held, the
  // source allowing `allowed`; the effect the slot answered to the drop,
  // and in `over` the one it answered to the move before.
  DWORD Drop(int slot, IDataObject* data, DWORD keys = 0, DWORD* over = nullptr,
             DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK) {
    DropTarget* target = window_->drop_slot(slot);
    DWORD effect = allowed;
    target->DragEnter(data, keys, {0, 0}, &effect);
    effect = allowed;
    target->DragOver(keys, {0, 0}, &effect);
    if (over != nullptr) *over = effect;
    effect = allowed;
    target->Drop(data, keys, {0, 0}, &effect);
    return effect;
  }
  DWORD DropFiles(int slot, std::vector<std::wstring> names, DWORD keys = 0, DWORD* over = nullptr,
                  DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK) {
    for (std::wstring& name : names) name = (folder_.path() / name).wstring();
    const auto data = ComPtr<FileListData>::Adopt(FileListData::Create(std::move(names)));
    return Drop(slot, data.get(), keys, over, allowed);
  }

  struct Box {
    std::string title, text;
    bool icon = false;
    bool owned = true;
  };
  // Clicks the button and presses OK on the box it shows.
  Box ClickAndAnswer(const char* button) {
    Box seen;
    QueuedTask::Post([&seen] {
      const HWND box = ThisThreadsDialog();
      ASSERT_NE(box, nullptr);
      wchar_t text[512] = {};
      GetWindowTextW(box, text, 512);
      seen.title = WideToUtf8(text);
      GetDlgItemTextW(box, 0xFFFF, text, 512);
      seen.text = WideToUtf8(text);
      // The box's icon sits in a static control of its own, present but
      // empty when the box has no icon.
      for (int id : {0x14, 0x440}) {
        const HWND icon = GetDlgItem(box, id);
        if (icon != nullptr && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0) seen.icon = true;
      }
      seen.owned = GetWindow(box, GW_OWNER) != nullptr;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    SendMessageW(window_->control(button), BM_CLICK, 0, 0);
    return seen;
  }

  WorkingFolder folder_;
  std::unique_ptr<MainWindow> window_;
  ByteArray start_base_;
};

TEST_F(Win32FilesTest, ADroppedPictureShowsFromTheTopLeftOverTheStartPicture) {
  EXPECT_EQ(DropFiles(1, {L"红色 图片.bmp"}), static_cast<DWORD>(DROPEFFECT_COPY));
  const ByteArray base = window_->TakeSnapshot(PanelId::kBase);
  EXPECT_EQ(PixelAt(base, 0, 0), (std::array<int, 3>{250, 0, 0}));
  EXPECT_EQ(PixelAt(base, 19, 9), (std::array<int, 3>{250, 0, 0}));
  EXPECT_EQ(PixelAt(base, 20, 0), PixelAt(start_base_, 20, 0));
  // The other slot serves the overlay panel.
  DropFiles(2, {L"green.bmp"});
  EXPECT_EQ(PixelAt(window_->TakeSnapshot(PanelId::kOverlay), 4, 4), (std::array<int, 3>{0, 200, 0}));
}

TEST_F(Win32FilesTest, WhatNamesNoPictureLeavesThePanelCleared) {
  WriteFile(folder_.path() / L"notes.txt", {'h', 'i'});
  WriteFile(folder_.path() / L"empty.bmp", std::vector<std::uint8_t>{});
  fs::create_directory(folder_.path() / L"folder");
  for (const std::vector<std::wstring>& names :
       {std::vector<std::wstring>{L"notes.txt"}, {L"empty.bmp"}, {L"folder"}, {L"gone.bmp"},
        {L"红色 图片.bmp", L"green.bmp"}}) {
    DropFiles(1, {L"红色 图片.bmp"});
    ASSERT_FALSE(window_->TakeSnapshot(PanelId::kBase) == start_base_);
    DropFiles(1, names);
    EXPECT_TRUE(window_->TakeSnapshot(PanelId::kBase) == start_base_) << WideToUtf8(names[0]);
  }
}

TEST_F(Win32FilesTest, RefusedDragsChangeNothing) {
  // Ctrl and Shift together refuse.
  EXPECT_EQ(DropFiles(1, {L"红色 图片.bmp"}, MK_CONTROL | MK_SHIFT), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(window_->TakeSnapshot(PanelId::kBase) == start_base_);
  // Dragged text carries no file list.
  const ByteArray before = window_->TakeSnapshot(PanelId::kBase);
  const auto text = ComPtr<FileListData>::Adopt(FileListData::Create({L"C:\\a.bmp"}, true));
  EXPECT_EQ(Drop(1, text.get()), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(window_->TakeSnapshot(PanelId::kBase) == before);
}

// Shift offers move while dragging, but the source is never told that the
// file was moved, or it might delete the original: a drop reports copy, or
// none when the source allows no copy; the picture loads either way.
TEST_F(Win32FilesTest, ADropReportsCopyWhateverTheKeysOffered) {
  struct Case {
    const char* name;
    DWORD keys, allowed, over, dropped;
  };
  const Case cases[] = {
      {"no keys", 0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {"Ctrl", MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {"Shift", MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {"Shift, only move allowed", MK_SHIFT, DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {"only link allowed", 0, DROPEFFECT_LINK, DROPEFFECT_LINK, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    DropFiles(1, {L"gone.bmp"});
    DWORD over = 0;
    EXPECT_EQ(DropFiles(1, {L"green.bmp"}, c.keys, &over, c.allowed), c.dropped) << c.name;
    EXPECT_EQ(over, c.over) << c.name;
    EXPECT_EQ(PixelAt(window_->TakeSnapshot(PanelId::kBase), 4, 4), (std::array<int, 3>{0, 200, 0})) << c.name;
  }
}

TEST_F(Win32FilesTest, TheSlotsAreBoundToTheTwoPicturePanelsOnly) {
  EXPECT_EQ(window_->drop_slot(1)->bound_window(), window_->control("画板1"));
  EXPECT_EQ(window_->drop_slot(2)->bound_window(), window_->control("画板2"));
  // A second registration on a bound panel is refused by the system.
  const auto other = ComPtr<DropTarget>::Adopt(DropTarget::Create([](const std::string&) {}));
  EXPECT_FALSE(other->Register(window_->control("画板1")));
  EXPECT_TRUE(other->Register(window_->control("画板3")));
  other->Revoke();
  // Closing the window unbinds both.
  SendMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window_->drop_slot(1)->bound_window(), nullptr);
  EXPECT_EQ(window_->drop_slot(2)->bound_window(), nullptr);
}

TEST_F(Win32FilesTest, EachButtonSavesItsPanelsSnapshot) {
  WriteFile("4.jpg", std::vector<std::uint8_t>(50000, 7));  // longer than a snapshot
  SendMessageW(window_->control("按钮1"), BM_CLICK, 0, 0);
  struct Case { const char* button; PanelId panel; const char* file; };
  for (const Case c : {Case{"按钮4", PanelId::kBase, "1.jpg"}, Case{"按钮6", PanelId::kOverlay, "2.jpg"},
                       Case{"按钮5", PanelId::kMask, "3.jpg"}, Case{"按钮3", PanelId::kResult, "4.jpg"}}) {
    const Box box = ClickAndAnswer(c.button);
    EXPECT_EQ(box.text, "已经写出");
    EXPECT_EQ(box.title, "岚舟老师提醒您");
    EXPECT_FALSE(box.icon);
    EXPECT_FALSE(box.owned);
    const std::vector<std::uint8_t> saved = ReadFile(c.file);
    EXPECT_EQ(saved, window_->TakeSnapshot(c.panel).bytes()) << c.file;
    ASSERT_EQ(saved.size(), 34998u);
    EXPECT_EQ(saved[0], 'B');
    EXPECT_EQ(saved[1], 'M');
  }
  // Nothing else is left in the folder: no temporary files.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_.path())) ++entries;
  EXPECT_EQ(entries, 6);  // the two pictures and the four saved files
}

TEST_F(Win32FilesTest, AReadOnlyFileStaysAndTheBoxSaysSo) {
  WriteFile("3.jpg", {'m', 'a', 's', 'k'});
  ASSERT_TRUE(SetFileAttributesW(L"3.jpg", FILE_ATTRIBUTE_READONLY));
  const Box box = ClickAndAnswer("按钮5");
  EXPECT_EQ(box.text.rfind("写出失败", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("3.jpg"), std::string::npos) << box.text;
  EXPECT_TRUE(box.icon);
  EXPECT_EQ(box.title, "岚舟老师提醒您");
  EXPECT_EQ(ReadFile("3.jpg"), (std::vector<std::uint8_t>{'m', 'a', 's', 'k'}));
}

// Runs an export the way the panels' menus do, with `answer` in place of
// the save dialog, waits for its box while the window's messages flow, and
// reads the box.
struct ExportSeen {
  bool refused_input = false;
  bool box_shown = false;
  std::string title, text;
};
// `while_exporting` runs once the export has started, before its end is
// dispatched.
ExportSeen ExportAndAnswer(MainWindow& window, ExportKind kind, std::optional<std::string> answer,
                           const std::function<void()>& while_exporting = nullptr) {
  ExportSeen seen;
  FullSizeExportMenu& menu = window.export_menu();
  menu.ask_file_name = [answer](ExportKind) { return answer; };
  // The box comes once the worker is done; until then the check waits its
  // turn behind the window's messages.
  std::function<void()> answer_box = [&] {
    const HWND box = ThisThreadsDialog();
    if (box == nullptr) {
      Sleep(5);
      QueuedTask::Post(answer_box);
      return;
    }
    wchar_t text[1024] = {};
    GetWindowTextW(box, text, 1024);
    seen.title = WideToUtf8(text);
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen.text = WideToUtf8(text);
    seen.box_shown = true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  };
  menu.Export(kind);
  seen.refused_input = menu.exporting() && !IsWindowEnabled(window.hwnd());
  if (!menu.exporting()) return seen;
  if (while_exporting) while_exporting();
  QueuedTask::Post(answer_box);
  MSG message;
  while (menu.exporting() && GetMessageW(&message, nullptr, 0, 0) > 0) window.Dispatch(message);
  QueuedTask::Drain();
  return seen;
}

TEST_F(Win32FilesTest, FullSizeExportCompositesTheDroppedFilesOnAWorkerThread) {
  DropFiles(1, {L"green.bmp"});
  DropFiles(2, {L"红色 图片.bmp"});
  // A name without an extension gets ".png", as the core decides.
  const fs::path chosen = folder_.path() / L"导出 结果";
  const ExportSeen seen = ExportAndAnswer(*window_, ExportKind::kComposite, WideToUtf8(chosen.wstring()));
  EXPECT_TRUE(seen.refused_input);
  EXPECT_TRUE(IsWindowEnabled(window_->hwnd()));
  const fs::path written = folder_.path() / L"导出 结果.png";
  const std::vector<std::uint8_t> bytes = ReadFile(written);
  // The subject's own size: the dropped file, not the 112 x 104 panel.
  const std::optional<Picture> picture = DecodePicture(bytes);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 20);
  EXPECT_EQ(picture->height, 10);
  // Byte for byte the core's export of the same inputs, and its box.
  const fs::path again = folder_.path() / L"again.png";
  RunFullSizeExport(window_->CurrentExportInputs(), ExportKind::kComposite, window_->preview_settings().ToFullSize(), WideToUtf8(again.wstring()));
  EXPECT_EQ(bytes, ReadFile(again));
  const ExportNotice notice =
      RunFullSizeExport(window_->CurrentExportInputs(), ExportKind::kComposite, window_->preview_settings().ToFullSize(), WideToUtf8(written.wstring()));
  ASSERT_TRUE(seen.box_shown);
  EXPECT_EQ(seen.title, notice.title);
  EXPECT_EQ(seen.text, notice.text);
  EXPECT_EQ(notice.icon, ExportNotice::Icon::kInformation);
}

// OLE hands drops to a disabled window as well; during an export the
// slots refuse them like any other input, and the panel keeps its picture.
TEST_F(Win32FilesTest, DropsAreRefusedWhileAnExportRuns) {
  DropFiles(1, {L"green.bmp"});
  const ByteArray before = window_->TakeSnapshot(PanelId::kBase);
  const fs::path chosen = folder_.path() / L"busy.png";
  DWORD over = DROPEFFECT_COPY;
  DWORD dropped = DROPEFFECT_COPY;
  const ExportSeen seen = ExportAndAnswer(*window_, ExportKind::kComposite, WideToUtf8(chosen.wstring()), [&] {
    dropped = DropFiles(1, {L"红色 图片.bmp"}, 0, &over);
  });
  EXPECT_TRUE(seen.refused_input);
  EXPECT_EQ(over, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(dropped, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(window_->TakeSnapshot(PanelId::kBase) == before);
  // Once the export is done, drops are taken again.
  EXPECT_EQ(DropFiles(1, {L"红色 图片.bmp"}), static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(PixelAt(window_->TakeSnapshot(PanelId::kBase), 0, 0), (std::array<int, 3>{250, 0, 0}));
}

// Runs `later_task` from a timer, after what the dialog's loop has queued.
thread_local std::function<void()> later_task;
void CALLBACK RunLater(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  const std::function<void()> task = std::move(later_task);
  if (task) task();
}

// The save dialog proposes the subject's name and what is saved, opens in
// the subject's folder the first time, and is no smaller than Windows' own.
TEST_F(Win32FilesTest, TheSaveDialogProposesTheSubjectsNameAndIsOfAUsefulSize) {
  struct Seen {
    std::wstring title;
    std::wstring name;
    SIZE size{};
  } seen;
  std::function<void()> look = [&] {
    const HWND dialog = ThisThreadsDialog();
    if (dialog == nullptr) {
      Sleep(5);
      QueuedTask::Post(look);
      return;
    }
    // Measured once the dialog is up and has been grown.
    later_task = [&seen, dialog] {
      wchar_t text[512] = {};
      GetWindowTextW(dialog, text, 512);
      seen.title = text;
      SendMessageW(dialog, CDM_GETSPEC, 512, reinterpret_cast<LPARAM>(text));
      seen.name = text;
      RECT place;
      GetWindowRect(dialog, &place);
      seen.size = {place.right - place.left, place.bottom - place.top};
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    SetTimer(nullptr, 0, 200, RunLater);
  };
  QueuedTask::Post(look);
  std::string folder;
  const std::string subject = WideToUtf8((folder_.path() / L"杯子.jpg").wstring());
  EXPECT_FALSE(AskExportFileName(window_->hwnd(), ExportKind::kCutOut, subject, folder).has_value());
  QueuedTask::Drain();
  EXPECT_EQ(WideToUtf8(seen.title), ExportDialogTitle(ExportKind::kCutOut));
  EXPECT_EQ(seen.name, L"杯子-抠像.png");
  EXPECT_GE(seen.size.cx, window_->scale().Scale(760));
  EXPECT_GE(seen.size.cy, window_->scale().Scale(520));
  EXPECT_TRUE(folder.empty());  // cancelled: no folder is remembered
}

TEST_F(Win32FilesTest, FullSizeMaskExportAndACancelledDialog) {
  const std::size_t files_before = std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator());
  const ExportSeen cancelled = ExportAndAnswer(*window_, ExportKind::kMask, std::nullopt);
  EXPECT_FALSE(cancelled.box_shown);
  EXPECT_FALSE(window_->export_menu().exporting());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), files_before);

  // With the start pictures: the mask of the start subject at its size,
  // keyed with the settings the preview left for the session (here the
  // window rule with a green key, which keys nothing of the blue backdrop).
  PreviewSettings& session = window_->preview_settings();
  session.set_value(PreviewSetting::kAutoKey, 0);
  session.set_value(PreviewSetting::kKeyer, 1);
  session.set_value(PreviewSetting::kKeyColour, 0x00FF00);
  session.set_text(PreviewSetting::kTolerance, "10");
  const fs::path chosen = folder_.path() / L"mask.bmp";
  const ExportSeen seen = ExportAndAnswer(*window_, ExportKind::kMask, WideToUtf8(chosen.wstring()));
  EXPECT_TRUE(seen.box_shown);
  const std::vector<std::uint8_t> bytes = ReadFile(chosen);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 'B');
  const fs::path again = folder_.path() / L"again.bmp";
  RunFullSizeExport(window_->CurrentExportInputs(), ExportKind::kMask, session.ToFullSize(),
                    WideToUtf8(again.wstring()));
  EXPECT_EQ(bytes, ReadFile(again));
  const std::optional<Picture> mask = DecodePicture(bytes);
  ASSERT_TRUE(mask.has_value());
  EXPECT_TRUE(std::all_of(mask->pixels.begin(), mask->pixels.end(), [](std::uint8_t b) { return b == 255; }));
}

TEST_F(Win32FilesTest, TheMaskAndResultPanelsTellOfTheirMenuInATooltip) {
  HWND tooltip = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM result) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(hwnd, name, 32);
        if (std::wstring(name) != TOOLTIPS_CLASSW) return TRUE;
        *reinterpret_cast<HWND*>(result) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&tooltip));
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(GetWindow(tooltip, GW_OWNER), window_->hwnd());
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 2);
  for (const ExportTooltip& tip : kExportTooltips) {
    wchar_t text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_->hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(window_->control(std::string(tip.panel)));
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(WideToUtf8(text), tip.text) << tip.panel;
  }
}

}  // namespace
}  // namespace quorlin
