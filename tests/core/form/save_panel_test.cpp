#include "core/form/save_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/engine/panel_snapshot.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// A 112 x 104 panel's snapshot, as TakeSnapshot gives it.
ByteArray PanelSnapshot() {
  std::vector<std::uint8_t> rgb(112 * 104 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i % 251);
  return MakePanelSnapshot(112, 104, rgb);
}

// Runs the save in `folder` as the working directory, as the program does
// in its own folder.
SaveNotice SaveIn(const TempFolder& folder, const ByteArray& snapshot, const std::string& name) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  SaveNotice notice = SavePanel(snapshot, name);
  std::filesystem::current_path(previous);
  return notice;
}

TEST(SaveButtons, SaveEachPanelToItsOwnFile) {
  ASSERT_EQ(kSaveButtons.size(), 4u);
  EXPECT_EQ(kSaveButtons[0].button, "按钮4");
  EXPECT_EQ(kSaveButtons[0].panel, 1);
  EXPECT_EQ(kSaveButtons[0].file_name, "1.jpg");
  EXPECT_EQ(kSaveButtons[1].button, "按钮6");
  EXPECT_EQ(kSaveButtons[1].panel, 2);
  EXPECT_EQ(kSaveButtons[1].file_name, "2.jpg");
  EXPECT_EQ(kSaveButtons[2].button, "按钮5");
  EXPECT_EQ(kSaveButtons[2].panel, 3);
  EXPECT_EQ(kSaveButtons[2].file_name, "3.jpg");
  EXPECT_EQ(kSaveButtons[3].button, "按钮3");
  EXPECT_EQ(kSaveButtons[3].panel, 4);
  EXPECT_EQ(kSaveButtons[3].file_name, "4.jpg");
}

TEST(SavePanel, WritesTheSnapshotBytesUnchangedAndConfirms) {
  TempFolder folder;
  WriteFile(folder.File("1.jpg"), std::vector<std::uint8_t>(50000, 0xFF));  // an older, longer file
  const ByteArray snapshot = PanelSnapshot();

  const SaveNotice notice = SaveIn(folder, snapshot, "1.jpg");
  EXPECT_EQ(notice.text, "已经写出");
  EXPECT_EQ(notice.title, "岚舟老师提醒您");
  EXPECT_EQ(notice.icon, SaveNotice::Icon::kNone);

  const std::vector<std::uint8_t> saved = ReadFile(folder.File("1.jpg"));
  ASSERT_EQ(saved.size(), 34998u);
  EXPECT_EQ(saved[0], 'B');
  EXPECT_EQ(saved[1], 'M');
  EXPECT_EQ(saved, snapshot.bytes());
}

TEST(SavePanel, ReportsAReadOnlyFileAndLeavesIt) {
  TempFolder folder;
  WriteFile(folder.File("3.jpg"), Bytes("earlier mask"));
  testing::MarkReadOnly(folder.File("3.jpg"));

  const SaveNotice notice = SaveIn(folder, PanelSnapshot(), "3.jpg");
  EXPECT_THAT(notice.text, StartsWith("写出失败"));
  EXPECT_THAT(notice.text, HasSubstr("3.jpg"));
  EXPECT_THAT(notice.text, HasSubstr("只读"));
  EXPECT_EQ(notice.title, "岚舟老师提醒您");
  EXPECT_EQ(notice.icon, SaveNotice::Icon::kWarning);
  EXPECT_EQ(ReadFile(folder.File("3.jpg")), Bytes("earlier mask"));
}

// An empty snapshot means the panel could not be read; writing it would
// only wipe out the previous save.
TEST(SavePanel, RefusesAnEmptySnapshotAndKeepsTheOldFile) {
  TempFolder folder;
  WriteFile(folder.File("4.jpg"), Bytes("earlier result"));

  const SaveNotice notice = SaveIn(folder, ByteArray(), "4.jpg");
  EXPECT_THAT(notice.text, StartsWith("写出失败"));
  EXPECT_THAT(notice.text, HasSubstr("4.jpg"));
  EXPECT_EQ(notice.icon, SaveNotice::Icon::kWarning);
  EXPECT_EQ(ReadFile(folder.File("4.jpg")), Bytes("earlier result"));
  EXPECT_THAT(folder.Names(), ElementsAre("4.jpg"));
}

// An installed program (in a prefix's bin, beside share/doc/quorlin) saves
// into the user's pictures folder; any other program folder keeps saving
// beside the program.
TEST(SaveFolder, InstalledProgramsSaveIntoThePicturesFolder) {
  TempFolder folder;
  const std::string prefix = folder.File("prefix");
  std::filesystem::create_directories(testing::PathOf(prefix + "/bin"));
  std::filesystem::create_directories(testing::PathOf(prefix + "/share/doc/quorlin"));
  std::filesystem::create_directories(testing::PathOf(folder.File("build/bin")));
  const std::string pictures = folder.File("图片");

  EXPECT_EQ(ChooseSaveFolder(prefix + "/bin", pictures), pictures + "/Quorlin");
  EXPECT_EQ(ChooseSaveFolder(prefix + "/bin/", pictures + "/"), pictures + "/Quorlin");
  EXPECT_EQ(ChooseSaveFolder(prefix + "/bin", ""), "") << "no pictures folder known: beside the program";
  EXPECT_EQ(ChooseSaveFolder(folder.File("build"), pictures), "") << "a build tree";
  EXPECT_EQ(ChooseSaveFolder(folder.File("build/bin"), pictures), "") << "a bin without the documentation";
  EXPECT_EQ(ChooseSaveFolder(prefix + "/share", pictures), "");

  // The folder is made at the first save; the box names the file alone.
  SetSaveFolder(ChooseSaveFolder(prefix + "/bin", pictures));
  const SaveNotice notice = SaveIn(folder, PanelSnapshot(), "1.jpg");
  SetSaveFolder("");
  EXPECT_EQ(notice.text, "已经写出");
  EXPECT_EQ(ReadFile(pictures + "/Quorlin/1.jpg"), PanelSnapshot().bytes());
  EXPECT_FALSE(std::filesystem::exists(testing::PathOf(folder.File("1.jpg"))));

  // A pictures folder that cannot be made fails as a missing folder would,
  // naming the file as before.
  WriteFile(folder.File("not-a-folder"), Bytes("x"));
  SetSaveFolder(folder.File("not-a-folder") + "/Quorlin");
  const SaveNotice failed = SaveIn(folder, PanelSnapshot(), "2.jpg");
  SetSaveFolder("");
  EXPECT_THAT(failed.text, StartsWith("写出失败：2.jpg\n"));
  EXPECT_EQ(failed.icon, SaveNotice::Icon::kWarning);
}

}  // namespace
}  // namespace quorlin
