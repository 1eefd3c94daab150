#include "core/files/windows_text.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorlin {
namespace {

using ::testing::Not;
using ::testing::EndsWith;

TEST(WindowsText, ConvertsUtf8ToUtf16AndBack) {
  // ASCII, Chinese, and an emoji that needs a surrogate pair.
  const std::string utf8 = "1.jpg 画板 \xF0\x9F\x98\x80";
  const std::optional<std::wstring> wide = WideFromUtf8(utf8);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, std::wstring(L"1.jpg \x753B\x677F \xD83D\xDE00"));
  EXPECT_EQ(Utf8FromWide(*wide), utf8);
  EXPECT_EQ(WideFromUtf8(""), std::wstring());
}

TEST(WindowsText, RefusesBytesThatAreNoUtf8) {
  for (const std::string bad : {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "abc\xE7\x94"}) {
    EXPECT_FALSE(WideFromUtf8(bad).has_value()) << bad;
  }
}

TEST(WindowsText, GivesTheSystemsTextForAnError) {
  const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(text.empty());
  EXPECT_THAT(text, Not(EndsWith("\n")));
  EXPECT_TRUE(WideFromUtf8(text).has_value()) << "not UTF-8: " << text;
  // A code the system has no text for still says which error it was.
  EXPECT_EQ(SystemErrorText(0x2FFFFFFFu), "系统错误 805306367");
}

}  // namespace
}  // namespace quorlin
