#include "frontends/qt/gbk_text.h"

#include <gtest/gtest.h>

#include "core/engine/conversions.h"

namespace quorlin {
namespace {

TEST(Utf8ToGbk, FullWidthDigitsReachTheEngineAsGbk) {
  EXPECT_EQ(Utf8ToGbk("100"), "100");
  EXPECT_EQ(Utf8ToGbk("１００"), "\xA3\xB1\xA3\xB0\xA3\xB0");
  EXPECT_EQ(TextToNumber(Utf8ToGbk("　－１２．５")), -12.5);
  // No GBK form: the character becomes '?' and ends the number there.
  EXPECT_EQ(Utf8ToGbk("7😀8"), "7?8");
  EXPECT_EQ(TextToNumber(Utf8ToGbk("7😀8")), 7.0);
}

}  // namespace
}  // namespace quorlin
