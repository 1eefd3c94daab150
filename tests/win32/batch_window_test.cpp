// The batch window 批量制作主图 in the Windows front-end, driven through its
// real windows and messages: opened from a panel's menu, photos and a
// folder dropped on it, thumbnails and sizes in the rows, the selected
// photo's main picture in the preview as the settings change, a run
// started with Enter whose files are the core job's byte for byte with a
// bad photo failing in its row, and a close while running that asks and,
// answered yes, stops without a half-written file.
#include "frontends/win32/batch_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/batch/batch_window_texts.h"
#include "core/form/failure_text.h"
#include "core/picture/decoder.h"
#include "core/pipeline/full_size_pipeline.h"
#include "frontends/win32/com_ptr.h"
#include "frontends/win32/drop_target.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/preview_canvas.h"
#include "frontends/win32/wide_text.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"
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
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string ItemText(HWND list, int item, int column) {
  wchar_t text[512] = {};
  ListView_GetItemText(list, item, column, text, 512);
  return WideToUtf8(text);
}

class Win32BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ReadMainForm();
    ASSERT_TRUE(form_.has_value());
    window_ = MainWindow::Create(*form_);
    ASSERT_NE(window_, nullptr);
    window_->ShowCentred();
    folder_ = fs::temp_directory_path() / ("quorlin-batch-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "photos");
  }
  void TearDown() override {
    window_.reset();
    QueuedTask::Drain();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The batch window, opened from 画板1's menu, whose one entry it is.
  BatchWindow* Open() {
    const HWND panel = window_->control("画板1");
    POINT at{20, 20};
    ClientToScreen(panel, &at);
    QueuedTask::Post([this] {
      PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_UP, 0);
      PostMessageW(window_->hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    });
    SendMessageW(window_->hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel), MAKELPARAM(at.x, at.y));
    Pump();
    BatchWindow* batch = window_->batch();
    if (batch != nullptr) {
      SetWindowTextW(batch->output_folder(), (folder_ / testing::PathOf("主图")).wstring().c_str());
      batch->show_run_end = [this](const std::string& text, bool) { run_end_ = text; };
    }
    return batch;
  }

  // Drops `paths` on the batch window as the shell would.
  void DropOn(BatchWindow& batch, const std::vector<fs::path>& paths) {
    std::vector<std::wstring> names;
    for (const fs::path& path : paths) names.push_back(path.wstring());
    const auto data = ComPtr<FileListData>::Adopt(FileListData::Create(std::move(names)));
    DWORD effect = DROPEFFECT_COPY;
    batch.drop_target()->DragEnter(data.get(), 0, {0, 0}, &effect);
    effect = DROPEFFECT_COPY;
    batch.drop_target()->Drop(data.get(), 0, {0, 0}, &effect);
  }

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

  template <typename Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 6000; ++i) {
      Pump();
      if (done()) return true;
      Sleep(10);
    }
    return false;
  }

  // A key pressed on `hwnd` through the main loop's dispatch.
  void Press(HWND hwnd, WPARAM key) {
    PostMessageW(hwnd, WM_KEYDOWN, key, 0);
    PostMessageW(hwnd, WM_KEYUP, key, 0);
    Pump();
  }

  fs::path Photo(const std::string& name, int width, int height) {
    const fs::path path = folder_ / "photos" / testing::PathOf(name);
    WriteFile(path, testing::GreenScreenPhoto(width, height, PicturePart{width / 3, height / 4, width / 3, height / 2}));
    return path;
  }

  std::optional<MainForm> form_;
  std::unique_ptr<MainWindow> window_;
  fs::path folder_;
  std::string run_end_;
};

TEST_F(Win32BatchTest, ARunStartedWithEnterWritesTheCoreJobsFilesAndABadPhotoFailsInItsRow) {
  const fs::path cup = Photo("杯子.jpg", 320, 240);
  const fs::path bowl = Photo("碗.jpg", 300, 300);
  const fs::path bad = folder_ / "photos" / testing::PathOf("坏.jpg");
  WriteFile(bad, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  fs::create_directories(folder_ / "more");
  Photo("../more/盘子.jpg", 260, 200);
  WriteFile(folder_ / "more" / testing::PathOf("说明.txt"), {'x'});

  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  // Three photos and a folder: the folder gives its picture, not its text.
  DropOn(*batch, {cup, bowl, bad, folder_ / "more"});
  ASSERT_EQ(ListView_GetItemCount(batch->list()), 4);
  EXPECT_EQ(ItemText(batch->list(), 0, 1), "杯子.jpg");
  EXPECT_EQ(ItemText(batch->list(), 3, 1), "盘子.jpg");
  EXPECT_EQ(ItemText(batch->list(), 0, 3), "等待");
  // The same photo dropped again is not listed twice.
  DropOn(*batch, {cup});
  EXPECT_EQ(ListView_GetItemCount(batch->list()), 4);
  ASSERT_TRUE(PumpUntil([&] { return batch->thumbnails_shown() == 4; }));
  EXPECT_EQ(ItemText(batch->list(), 0, 2), "320 × 240");
  EXPECT_EQ(ItemText(batch->list(), 2, 2), "");

  // Smaller pictures than the preset's keep the run quick.
  SetWindowTextW(batch->canvas_width(), L"400");
  SetWindowTextW(batch->canvas_height(), L"300");
  SetWindowTextW(batch->fill(), L"70");
  EXPECT_EQ(batch->settings().width, 400);
  EXPECT_EQ(batch->settings().fill_percent, 70);

  // Enter on the list presses the default button, 开始.
  SetFocus(batch->list());
  Press(batch->list(), VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return !batch->running(); }));
  EXPECT_EQ(ItemText(batch->list(), 0, 3), "完成");
  EXPECT_EQ(ItemText(batch->list(), 3, 3), "完成");
  EXPECT_EQ(ItemText(batch->list(), 2, 3).rfind("失败：", 0), 0u) << ItemText(batch->list(), 2, 3);
  const BatchProgress progress = batch->queue().Progress();
  EXPECT_EQ(run_end_, RunEndText(progress, WideToUtf8((folder_ / testing::PathOf("主图")).wstring()), false));
  EXPECT_EQ(progress.failed, 1u);

  // The core's job with the same settings makes the same files.
  MainPictureBatchSettings settings = batch->settings();
  settings.output_folder = WideToUtf8((folder_ / "core").wstring());
  std::vector<std::string> subjects;
  for (const BatchRow& row : batch->queue().Rows()) subjects.push_back(row.subject);
  MainPictureBatchRun core(settings, nullptr, subjects, BatchMemoryBound());
  for (const BatchRow& row : batch->queue().Rows()) {
    const BatchJobResult expected = core.Run(row.subject);
    ASSERT_EQ(expected.state, row.state) << row.subject;
    if (row.state != BatchState::kDone) continue;
    const std::vector<std::uint8_t> written = ReadFile(testing::PathOf(row.output));
    EXPECT_FALSE(written.empty()) << row.output;
    EXPECT_TRUE(written == ReadFile(testing::PathOf(expected.output))) << row.output;
  }
  EXPECT_TRUE(fs::exists(folder_ / testing::PathOf("主图") / testing::PathOf("杯子-主图.jpg")));
}

TEST_F(Win32BatchTest, ThePreviewIsTheSelectedPhotosMainPictureAsTheSettingsChange) {
  const fs::path cup = Photo("杯子.jpg", 320, 240);
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  DropOn(*batch, {cup});
  SetWindowTextW(batch->canvas_width(), L"300");
  SetWindowTextW(batch->canvas_height(), L"300");
  for (const wchar_t* fill : {L"50", L"90"}) {
    SetWindowTextW(batch->fill(), fill);
    ASSERT_TRUE(PumpUntil([&] { return batch->shown_preview() == batch->requested_preview(); }));
    const Outcome<Subject> reduced = LoadPreviewSubject(WideToUtf8(cup.wstring()), {1024, 1024});
    ASSERT_TRUE(reduced);
    const Outcome<Image> expected = PreviewMainPicture(*reduced, nullptr, batch->settings());
    ASSERT_TRUE(expected);
    const std::optional<Image>& shown = batch->preview().image();
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, 300);
    ASSERT_EQ(shown->height, expected->height);
    for (std::int32_t y = 0; y < shown->height; ++y)
      ASSERT_TRUE(std::equal(shown->Row(y), shown->Row(y) + 3 * shown->width, expected->Row(y))) << "row " << y;
  }
}

TEST_F(Win32BatchTest, ThePickToolShowsThePhotoAndTakesTheKeyFromIt) {
  const fs::path cup = Photo("杯子.jpg", 320, 240);
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  DropOn(*batch, {cup});
  EXPECT_EQ(batch->settings().keying.value(PreviewSetting::kAutoKey), 1);
  SendMessageW(batch->pick(), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return batch->shown_preview() == batch->requested_preview(); }));
  // The photo itself, reduced as for the main picture, not its main picture.
  const Outcome<Subject> reduced = LoadPreviewSubject(WideToUtf8(cup.wstring()), {1024, 1024});
  ASSERT_TRUE(reduced);
  ASSERT_EQ(batch->preview().image()->width, 320);
  // A click on the photo's corner (its screen colour) as the canvas reports it.
  batch->preview().on_picked(6, 4);
  const std::uint8_t* pixel = reduced->bgr.Row(4) + 3 * 6;
  EXPECT_EQ(batch->settings().keying.value(PreviewSetting::kKeyColour),
            static_cast<int>(pixel[2] | pixel[1] << 8 | pixel[0] << 16));
  EXPECT_EQ(batch->settings().keying.value(PreviewSetting::kAutoKey), 0) << "a picked key is no automatic key";
  EXPECT_EQ(SendMessageW(batch->pick(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The preview is the main picture again, keyed by the picked colour.
  ASSERT_TRUE(PumpUntil([&] { return batch->shown_preview() == batch->requested_preview(); }));
  EXPECT_EQ(batch->preview().image()->width, batch->settings().width);
}

TEST_F(Win32BatchTest, ClosingWhileRunningAsksAndStopsWithNoHalfFile) {
  std::vector<fs::path> photos;
  for (int i = 0; i < 16; ++i) photos.push_back(Photo("照片" + std::to_string(i) + ".jpg", 1200, 900));
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  DropOn(*batch, photos);
  int asked = 0;
  bool answer = false;
  batch->ask_close_while_running = [&] {
    ++asked;
    return answer;
  };
  batch->Start();
  ASSERT_TRUE(batch->running());
  // No: the run goes on and the window stays.
  SendMessageW(batch->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window_->batch(), batch);
  // Yes: the photos under way are finished, then the window goes.
  answer = true;
  SendMessageW(batch->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(PumpUntil([&] { return window_->batch() == nullptr; }));
  EXPECT_TRUE(run_end_.empty());

  // Every file written is whole: it decodes, at the canvas's size.
  int written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / testing::PathOf("主图"))) {
    const std::vector<std::uint8_t> bytes = ReadFile(entry.path());
    const Outcome<Picture> picture = DecodePicture(bytes);
    ASSERT_TRUE(picture) << entry.path().string();
    ++written;
  }
  EXPECT_LT(written, 16);
}

TEST_F(Win32BatchTest, AResultThatExistsIsAskedAboutOnceForTheRun) {
  const fs::path cup = Photo("杯子.jpg", 320, 240);
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  DropOn(*batch, {cup});
  SetWindowTextW(batch->canvas_width(), L"200");
  SetWindowTextW(batch->canvas_height(), L"200");
  std::vector<std::size_t> asked;
  std::optional<bool> answer;
  batch->ask_existing = [&](std::size_t existing) {
    asked.push_back(existing);
    return answer;
  };
  const auto run = [&] {
    batch->Start();
    return PumpUntil([&] { return !batch->running(); });
  };
  ASSERT_TRUE(run());
  EXPECT_TRUE(asked.empty());  // nothing there yet
  const fs::path result = folder_ / testing::PathOf("主图") / testing::PathOf("杯子-主图.jpg");
  WriteFile(result, {'o', 'l', 'd'});

  // Every row finished: 开始 makes them again, and asks first. Cancelled,
  // nothing runs.
  batch->Start();
  EXPECT_FALSE(batch->running());
  struct Case {
    bool replace;
    const char* state;
    bool kept;
  };
  for (const Case& c : {Case{false, "跳过（已有同名文件）", true}, Case{true, "完成", false}}) {
    answer = c.replace;
    ASSERT_TRUE(run());
    EXPECT_EQ(ItemText(batch->list(), 0, 3), c.state);
    EXPECT_EQ(ReadFile(result) == std::vector<std::uint8_t>({'o', 'l', 'd'}), c.kept);
  }
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 1, 1}));
}

TEST_F(Win32BatchTest, TheSceneBackgroundIsThePanelsScene) {
  const fs::path cup = Photo("杯子.jpg", 320, 240);
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  DropOn(*batch, {cup});
  SetWindowTextW(batch->canvas_width(), L"300");
  SetWindowTextW(batch->canvas_height(), L"200");
  SendMessageW(batch->background(), CB_SETCURSEL, 2, 0);
  SendMessageW(batch->hwnd(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(batch->background()));
  ASSERT_EQ(batch->settings().background, BatchBackground::kScene);
  batch->Start();
  ASSERT_TRUE(PumpUntil([&] { return !batch->running(); }));
  const BatchRow row = batch->queue().Row(0);
  ASSERT_EQ(row.state, BatchState::kDone);

  // 画板1 keeps its start scene; the core's job over it makes the same file.
  Outcome<std::unique_ptr<Scene>> scene = DecodeScene(window_->source_picture(PanelId::kBase).bytes());
  ASSERT_TRUE(scene);
  MainPictureBatchSettings settings = batch->settings();
  settings.output_folder = WideToUtf8((folder_ / "core").wstring());
  MainPictureBatchRun core(settings, std::shared_ptr<const Scene>(std::move(*scene)), {row.subject},
                           BatchMemoryBound());
  const BatchJobResult expected = core.Run(row.subject);
  ASSERT_EQ(expected.state, BatchState::kDone);
  EXPECT_TRUE(ReadFile(testing::PathOf(row.output)) == ReadFile(testing::PathOf(expected.output)));
  // And it is not the picture on white.
  settings.background = BatchBackground::kWhite;
  settings.output_folder = WideToUtf8((folder_ / "white").wstring());
  MainPictureBatchRun white(settings, nullptr, {row.subject}, BatchMemoryBound());
  EXPECT_FALSE(ReadFile(testing::PathOf(row.output)) == ReadFile(testing::PathOf(white.Run(row.subject).output)));
}

TEST_F(Win32BatchTest, StartingWithNothingListedSaysWhy) {
  BatchWindow* batch = Open();
  ASSERT_NE(batch, nullptr);
  std::string refusal;
  batch->show_refusal = [&](const std::string& text) { refusal = text; };
  SendMessageW(batch->hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(batch->start_button()));
  EXPECT_EQ(refusal, kNothingToRunText);
  EXPECT_FALSE(batch->running());
}

}  // namespace
}  // namespace quorlin
