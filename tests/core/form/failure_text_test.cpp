/*
 * Checks two lookups of the form's core: FailureText, which turns a Failure of some kind, with its
 * path and perhaps a system message, into the words its box shows, and ButtonActionFor, which maps
 * a control's name to the command its click runs, with the file name or link that command needs.
 * Both tests walk a table of expected pairs.
 */
#include "core/form/failure_text.h"

#include <gtest/gtest.h>

#include "core/form/button_commands.h"

namespace quorlin {
namespace {

// The window words each kind of failure as its boxes always have.
TEST(FailureText, EachKindHasTheWindowsWords) {
  const struct {
    FailureKind kind;
    const char* text;
  } cases[] = {
      {FailureKind::kEmptyName, "文件名为空"},          {FailureKind::kBadName, "文件名无效"},
      {FailureKind::kFolderMissing, "所在文件夹不存在"}, {FailureKind::kFolderNotWritable, "文件夹没有写入权限"},
      {FailureKind::kNoPermission, "没有写入权限"},      {FailureKind::kIsFolder, "同名的文件夹已存在"},
      {FailureKind::kNotRegularFile, "不是普通文件"},    {FailureKind::kReadOnly, "文件只读，未被替换"},
      {FailureKind::kDiskFull, "磁盘空间不足"},          {FailureKind::kQuotaExceeded, "超出磁盘配额"},
      {FailureKind::kTooLarge, "文件太大"},              {FailureKind::kReadOnlyFileSystem, "文件系统只读"},
      {FailureKind::kNameTooLong, "文件名太长"},         {FailureKind::kDeviceError, "读写设备出错"},
      {FailureKind::kOutOfMemory, "内存不足"},          {FailureKind::kBadSubject, "图片数据不完整，无法抠像"},
      {FailureKind::kPartOutside, "所选区域不在图片之内"}, {FailureKind::kPlanMismatch, "抠像设置是为另一张图片准备的"},
      {FailureKind::kOutOfMemory, "内存不足"},
      {FailureKind::kNoSubject, "没有找到主体"},
      {FailureKind::kOverSizeLimit, "即使用最低质量保存，文件仍超过大小限制"},
  };
  // Each expected text is the whole message, so for these kinds the path "/x/4.jpg" given in the
  // Failure does not appear in what the box shows.
  for (const auto& c : cases) EXPECT_EQ(FailureText(Failure{c.kind, "/x/4.jpg"}), c.text);
#ifndef _WIN32
  // Off Windows, a system failure shows the fixed prefix followed by the system's message as
  // given, here "Stale file handle".
  EXPECT_EQ(FailureText(Failure{FailureKind::kSystem, "/x/4.jpg", "Stale file handle"}), "系统错误：Stale file handle");
#else
  // Windows' own words, whatever the kind.
  EXPECT_EQ(FailureText(Failure{FailureKind::kDiskFull, "/x/4.jpg", "There is not enough space on the disk."}),
            "There is not enough space on the disk.");
#endif
  // Only part of this text is checked: it must contain the pixel figure somewhere in the message.
  EXPECT_NE(UndecodableText(FailureKind::kMalformed).find("268435456 像素"), std::string::npos);
}

// Every button of the form runs one command, taken from one table.
TEST(ButtonCommands, EachButtonHasItsCommand) {
  const struct {
    const char* name;
    ButtonCommand command;
    const char* detail;  // the saved file, or the link
  } cases[] = {
      {"按钮1", ButtonCommand::kComposite, ""},
      {"按钮2", ButtonCommand::kReblend, ""},
      {"颜色选择器1", ButtonCommand::kChooseColour, ""},
      {"按钮4", ButtonCommand::kSave, "1.jpg"},
      {"按钮6", ButtonCommand::kSave, "2.jpg"},
      {"按钮5", ButtonCommand::kSave, "3.jpg"},
      {"按钮3", ButtonCommand::kSave, "4.jpg"},
      {"按钮8", ButtonCommand::kOpenLink, kChatLink},
      {"按钮11", ButtonCommand::kOpenLink, kDownloadLink},
  };
  // ASSERT ends the test at the first name with no action, so the dereferences of action below
  // never run on an empty optional.
  for (const auto& c : cases) {
    const std::optional<ButtonAction> action = ButtonActionFor(c.name);
    ASSERT_TRUE(action.has_value()) << c.name;
    EXPECT_EQ(action->command, c.command) << c.name;
    // The file name is read only for save commands and the link only for link commands; the other
    // rows' empty detail is never compared.
    if (c.command == ButtonCommand::kSave) {
      EXPECT_EQ(action->save->file_name, c.detail) << c.name;
    }
    if (c.command == ButtonCommand::kOpenLink) {
      EXPECT_EQ(action->link->link, c.detail) << c.name;
    }
  }
  // Names of other controls, a button with no command, and the empty name all give no action.
  for (const char* other : {"标签1", "画板1", "按钮7", ""}) EXPECT_FALSE(ButtonActionFor(other).has_value()) << other;
}

}  // namespace
}  // namespace quorlin
