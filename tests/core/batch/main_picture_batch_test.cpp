// The batch window's main pictures without a window: a run of real photos
// with a bad one among them, stopping, what an existing result comes to,
// the settings' job, the output folder and the preview.

#include "core/batch/main_picture_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/batch/batch_window_texts.h"
#include "core/listing/main_picture_request.h"
#include "core/picture/decoder.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Small pictures keep the runs quick: a 320 x 240 photo onto 200 x 200.
MainPictureBatchSettings SmallSettings(const std::string& folder) {
  MainPictureBatchSettings settings;
  settings.width = settings.height = 200;
  settings.output_folder = folder;
  return settings;
}

// Every test uses this same generated 320 x 240 green-screen photo, so results differ only by
// their settings.
std::vector<std::uint8_t> Photo() { return testing::GreenScreenPhoto(320, 240, PicturePart{100, 60, 120, 120}); }

std::vector<BatchState> States(const BatchQueue& queue) {
  std::vector<BatchState> states;
  for (const BatchRow& row : queue.Rows()) states.push_back(row.state);
  return states;
}

// The run gets every row's subject up front, which is how a later row with a clashing name gets "
// (2)". The lambda holds the run by shared_ptr, so every copy the queue keeps of the job keeps the
// run alive. A failed ASSERT here returns only from this helper.
void RunAll(BatchQueue& queue, const MainPictureBatchSettings& settings, unsigned threads) {
  std::vector<std::string> subjects;
  for (const BatchRow& row : queue.Rows()) subjects.push_back(row.subject);
  auto run = std::make_shared<MainPictureBatchRun>(settings, nullptr, subjects, BatchMemoryBound());
  ASSERT_TRUE(queue.Start([run](const std::string& subject) { return run->Run(subject); }, threads));
  queue.Wait();
}

TEST(MainPictureBatch, ABadPhotoFailsInItsRowAndTheOthersAreWrittenByTheirNames) {
  TempFolder photos;
  std::filesystem::create_directory(testing::PathOf(photos.File("二")));
  WriteFile(photos.File("杯子.jpg"), Photo());
  WriteFile(photos.File("二/杯子.JPG"), Photo());  // the same name from another folder
  WriteFile(photos.File("坏.jpg"), testing::Bytes("not a picture at all"));
  TempFolder out;
  const std::string folder = out.File("主图");  // made by the first job

  BatchQueue queue;
  // 坏.jpg exists but is no picture, so it is expected to fail as kUnsupported. 不在.jpg is never
  // written, so it fails as kNotFound. The second 杯子 comes from another folder and gets " (2)",
  // even though a failed row lies between the two.
  const std::vector<std::string> subjects = {photos.File("杯子.jpg"), photos.File("坏.jpg"), photos.File("二/杯子.JPG"),
                                             photos.File("不在.jpg")};
  queue.Add(subjects);
  RunAll(queue, SmallSettings(folder), 2);

  EXPECT_EQ(States(queue), (std::vector<BatchState>{BatchState::kDone, BatchState::kFailed, BatchState::kDone,
                                                    BatchState::kFailed}));
  EXPECT_EQ(queue.Row(0).output, JoinPath(folder, "杯子-主图.jpg"));
  EXPECT_EQ(queue.Row(2).output, JoinPath(folder, "杯子-主图 (2).jpg"));
  EXPECT_EQ(queue.Row(1).failure.kind, FailureKind::kUnsupported);
  EXPECT_EQ(queue.Row(1).failure.path, subjects[1]);
  EXPECT_EQ(queue.Row(3).failure.kind, FailureKind::kNotFound);
  // Exactly the two pictures, each a decodable 200 x 200 JPEG, and no
  // temporary left behind.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(testing::PathOf(folder)))
    written.push_back(testing::NameOf(entry.path().filename()));
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"杯子-主图 (2).jpg", "杯子-主图.jpg"}));
  const std::vector<std::uint8_t> file = ReadFile(queue.Row(0).output);
  const Outcome<Picture> picture = DecodePicture(file);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 200);
  EXPECT_EQ(picture->height, 200);

  const BatchProgress progress = queue.Progress();
  // Both failures count in the end text, the unreadable photo and the missing one, beside the two
  // pictures written and the folder they went to.
  EXPECT_EQ(RunEndText(progress, folder, false),
            "已写出 2 张主图到：\n" + folder + "\n失败 2 张，原因见列表中的每一行。");
}

TEST(MainPictureBatch, AnExistingResultIsKeptOrReplacedWholeAsTheSettingsSay) {
  TempFolder photos;
  WriteFile(photos.File("a.jpg"), Photo());
  TempFolder out;
  const std::string old_bytes = "an earlier main picture";
  // Named as the core names results, with the system's separator.
  const std::string result = JoinPath(testing::NameOf(out.path()), "a-主图.jpg");

  // Each case pairs an existing-file policy with the row's expected state and with whether the
  // earlier bytes survive.
  struct Case {
    ExistingFiles existing;
    BatchState state;
    bool kept;
  };
  // With no window to ask, kAsk behaves like kSkip here: the row is skipped and the old file is
  // kept. Only kReplace writes over the file, as a whole.
  for (const Case& c : {Case{ExistingFiles::kAsk, BatchState::kSkipped, true},
                        Case{ExistingFiles::kSkip, BatchState::kSkipped, true},
                        Case{ExistingFiles::kReplace, BatchState::kDone, false}}) {
    // The earlier result is written again before each case, so every policy meets the same file.
    WriteFile(result, testing::Bytes(old_bytes));
    MainPictureBatchSettings settings = SmallSettings(testing::NameOf(out.path()));
    settings.existing = c.existing;
    // Before the run, ExistingPaths is expected to find the one planned result path already on
    // disk.
    EXPECT_EQ(ExistingPaths(MainPicturePaths({photos.File("a.jpg")}, settings.output_folder)),
              std::vector<std::string>{result});
    BatchQueue queue;
    queue.Add(std::vector<std::string>{photos.File("a.jpg")});
    RunAll(queue, settings, 1);
    EXPECT_EQ(queue.Row(0).state, c.state) << static_cast<int>(c.existing);
    // Even a skipped row names the result path it would have written.
    EXPECT_EQ(queue.Row(0).output, result);
    EXPECT_EQ(ReadFile(result) == testing::Bytes(old_bytes), c.kept) << static_cast<int>(c.existing);
  }
}

TEST(MainPictureBatch, AFailedWriteKeepsTheRowsReasonAndTheOldFile) {
  TempFolder photos;
  WriteFile(photos.File("a.jpg"), Photo());
  TempFolder out;
  // The output is a folder: nothing can be written over it.
  std::filesystem::create_directory(testing::PathOf(out.File("a-主图.jpg")));
  MainPictureBatchSettings settings = SmallSettings(testing::NameOf(out.path()));
  settings.existing = ExistingFiles::kReplace;
  BatchQueue queue;
  queue.Add(std::vector<std::string>{photos.File("a.jpg")});
  RunAll(queue, settings, 1);
  EXPECT_EQ(queue.Row(0).state, BatchState::kFailed);
  EXPECT_EQ(queue.Row(0).failure.kind, FailureKind::kIsFolder);
  // After the failed write, the folder standing in the result's place is still there.
  EXPECT_TRUE(std::filesystem::is_directory(testing::PathOf(out.File("a-主图.jpg"))));
}

TEST(MainPictureBatch, StopFinishesThePictureUnderWayAndLeavesNoPartOfTheNext) {
  TempFolder photos;
  std::vector<std::string> subjects;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
    WriteFile(photos.File(name), Photo());
    subjects.push_back(photos.File(name));
  }
  TempFolder out;
  BatchQueue queue;
  queue.Add(subjects);
  // Stopped as soon as the first photo is taken.
  queue.SetListener([&queue](std::size_t row) {
    // Stop is called from the listener as soon as row 0 is told. That row still finishes, and with
    // one thread the others are never taken.
    if (row == 0) queue.Stop();
  });
  RunAll(queue, SmallSettings(testing::NameOf(out.path())), 1);
  EXPECT_EQ(States(queue), (std::vector<BatchState>{BatchState::kDone, BatchState::kWaiting, BatchState::kWaiting}));
  // Only the first result exists; there is no file or partial file for the second.
  EXPECT_EQ(out.Names(), std::vector<std::string>{"1-主图.jpg"});
  // The end text for a stopped run is expected to mention the two rows left unprocessed.
  EXPECT_NE(RunEndText(queue.Progress(), "x", true).find("未处理 2 张"), std::string::npos);

  // Started again, the rest are made.
  queue.SetListener(nullptr);
  // The second run takes only the rows still waiting, so results 2 and 3 are added and result 1 is
  // not made twice.
  RunAll(queue, SmallSettings(testing::NameOf(out.path())), 2);
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"1-主图.jpg", "2-主图.jpg", "3-主图.jpg"}));
}

TEST(MainPictureBatch, TheSettingsMakeThePresetsJobWithWhatIsSetBesideIt) {
  MainPictureBatchSettings settings;
  // With no preset chosen, the settings start on square-1600.
  ASSERT_EQ(settings.preset->name, "square-1600");
  settings.ChoosePreset(*FindListingPreset("square-800"));
  MainPictureJob job = MainPictureJobOf(settings);
  EXPECT_EQ(job.picture.width, 800);
  // Width, fill and size limit all come from the chosen square-800 preset.
  EXPECT_EQ(job.picture.fill_percent, 80);
  EXPECT_EQ(job.max_bytes, FindListingPreset("square-800")->max_bytes);
  EXPECT_TRUE(job.picture.white());
  EXPECT_TRUE(job.keying.auto_key);
  EXPECT_TRUE(job.keying.screen.keep_shadow && job.picture.keep_shadow) << "a main picture keeps the shadow";
  EXPECT_EQ(job.format, PictureFormat::kJpeg);

  // A canvas of one's own keeps the preset's size limit, as --canvas beside
  // --preset does; a colour background is blue first; a picked key is no
  // auto key.
  settings.width = 1000;
  settings.fill_percent = 70;
  settings.background = BatchBackground::kColour;
  settings.background_colour = 0x3366CC;  // red CC, green 66, blue 33: #CC6633
  settings.keep_shadow = false;
  // Turning auto key off and giving a key colour together make the picked key the one used.
  settings.keying.set_value(PreviewSetting::kAutoKey, 0);
  settings.keying.set_value(PreviewSetting::kKeyColour, 0x00FF00);
  job = MainPictureJobOf(settings);
  EXPECT_EQ(job.picture.width, 1000);
  // Setting only the width leaves the preset's height of 800, so the canvas becomes 1000 x 800.
  // The size limit also stays the preset's.
  EXPECT_EQ(job.picture.height, 800);
  EXPECT_EQ(job.picture.fill_percent, 70);
  EXPECT_EQ(job.max_bytes, FindListingPreset("square-800")->max_bytes);
  // The job's background bytes are in blue, green, red order: 0x3366CC gives 33, 66, CC.
  EXPECT_EQ(job.picture.background, (std::array<std::uint8_t, 3>{0x33, 0x66, 0xCC}));
  EXPECT_FALSE(job.keying.screen.keep_shadow || job.picture.keep_shadow);
  EXPECT_FALSE(job.keying.auto_key);
  EXPECT_EQ(job.keying.key_colour, 0x00FF00u);

  // The scene lies under the product instead of a colour.
  settings.background = BatchBackground::kScene;
  // With a scene background, the job's own picture background is white.
  EXPECT_TRUE(MainPictureJobOf(settings).picture.white());
}

TEST(MainPictureBatch, TheFolderIsBesideTheProgramUnlessItIsInstalled) {
  TempFolder root;
  std::filesystem::create_directories(root.path() / "usr" / "bin");
  std::filesystem::create_directories(root.path() / "usr" / "share" / "doc" / "quorlin");
  std::filesystem::create_directories(root.path() / "build");
  // A usr/bin folder with usr/share/doc beside it counts as installed, so results go under the
  // given pictures folder. A build folder keeps them beside the program. An empty pictures folder
  // falls back to beside the program even when it is installed.
  EXPECT_EQ(MainPictureFolder(root.File("usr/bin"), "/home/a/图片"), JoinPath("/home/a/图片/Quorlin", "主图"));
  EXPECT_EQ(MainPictureFolder(root.File("build"), "/home/a/图片"), JoinPath(root.File("build"), "主图"));
  EXPECT_EQ(MainPictureFolder(root.File("usr/bin"), ""), JoinPath(root.File("usr/bin"), "主图"));
}

TEST(MainPictureBatch, ThePreviewIsTheCanvasAsWrittenAndAThumbnailKeepsThePhotosSize) {
  TempFolder photos;
  WriteFile(photos.File("a.jpg"), Photo());
  const Outcome<BatchPhoto> photo = LoadBatchPhoto(photos.File("a.jpg"), {64, 64});
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->width, 320);
  EXPECT_EQ(photo->height, 240);
  EXPECT_EQ(photo->thumbnail.width, 64);
  // The thumbnail fits within 64 x 64 and keeps the photo's shape: 320 x 240 becomes 64 x 48. The
  // photo's own size is still reported as 320 x 240.
  EXPECT_EQ(photo->thumbnail.height, 48);
  // b.jpg is never written in this test, so loading it fails as kNotFound.
  EXPECT_EQ(LoadBatchPhoto(photos.File("b.jpg"), {64, 64}).failure().kind, FailureKind::kNotFound);

  const Outcome<Subject> reduced = LoadPreviewSubject(photos.File("a.jpg"), {160, 160});
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->bgr.width, 160);
  MainPictureBatchSettings settings = SmallSettings("");
  // The preview is the full 200 x 200 canvas, not the 160-wide reduced photo it is made from.
  const Outcome<Image> shown = PreviewMainPicture(*reduced, nullptr, settings);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 200);
  EXPECT_EQ(shown->height, 200);
  // The key picked from the photo: the green screen's corner, red in the
  // low byte; nothing outside it.
  const std::optional<ColourValue> picked = PhotoColourAt(*reduced, 2, 2);
  ASSERT_TRUE(picked);
  // Red is in the low byte, green in bits 8 to 15 and blue above. The corner's green must beat
  // both red and blue by more than 25.
  EXPECT_GT((*picked >> 8) & 0xFF, (*picked & 0xFF) + 25) << std::hex << *picked;
  EXPECT_GT((*picked >> 8) & 0xFF, (*picked >> 16) + 25) << std::hex << *picked;
  // x = 160 is one past the last column of the 160-wide photo, and a negative y is outside too;
  // neither gives a colour.
  EXPECT_FALSE(PhotoColourAt(*reduced, 160, 0));
  EXPECT_FALSE(PhotoColourAt(*reduced, 0, -1));

  // Made again from the same reduced photo, it is the same: the photo was
  // not used up.
  const Outcome<Image> again = PreviewMainPicture(*reduced, nullptr, settings);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::vector<std::uint8_t>(again->bytes.data(), again->bytes.data() + again->stride * again->height),
            std::vector<std::uint8_t>(shown->bytes.data(), shown->bytes.data() + shown->stride * shown->height));
}

TEST(MainPictureBatch, ProgressSaysTheCountTheRateAndTheTimeLeft) {
  BatchProgress progress;
  progress.total = 20;
  progress.finished = 5;
  progress.per_second = 2.5;
  progress.seconds_left = 6;
  progress.running = true;
  // At one picture a second or more, the rate is shown per second.
  EXPECT_EQ(ProgressText(progress), "5 / 20 张，每秒 2.5 张，还需约 6 秒");
  progress.per_second = 0.25;
  progress.seconds_left = 65;
  // Below one a second, the time per picture is shown instead: 1 / 0.25 gives 4.0 seconds. The 65
  // seconds left read as 1 minute 5 seconds.
  EXPECT_EQ(ProgressText(progress), "5 / 20 张，每张 4.0 秒，还需约 1 分 5 秒");
  progress.finished = 0;
  progress.seconds_left.reset();
  // With nothing finished and no estimate, only the count is shown.
  EXPECT_EQ(ProgressText(progress), "0 / 20 张");
}

}  // namespace
}  // namespace quorlin
