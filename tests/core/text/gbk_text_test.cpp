#include "core/text/gbk_text.h"

#include <gtest/gtest.h>

#include "core/engine/conversions.h"

namespace quorlin {
namespace {

TEST(GbkFromUtf8, FullWidthDigitsReachTheEngineAsGbk) {
  EXPECT_EQ(GbkFromUtf8("100"), "100");
  EXPECT_EQ(GbkFromUtf8("１００"), "\xA3\xB1\xA3\xB0\xA3\xB0");
  EXPECT_EQ(TextToNumber(GbkFromUtf8("　－１２．５")), -12.5);
  // No GBK form: the character becomes '?' and ends the number there.
  EXPECT_EQ(GbkFromUtf8("7😀8"), "7?8");
  EXPECT_EQ(TextToNumber(GbkFromUtf8("7😀8")), 7.0);
}

// Characters GBK cannot spell that look like digits or signs must not turn
// into them, or the number read would change with the system's guessing.
TEST(GbkFromUtf8, NoBestFitLookAlikes) {
  const struct {
    const char* utf8;
    const char* gbk;
    double number;
  } cases[] = {
      {"7²", "7?", 7.0},          // superscript two
      {"7٣", "7?", 7.0},          // Arabic-Indic three
      {"7𝟗", "7?", 7.0},          // mathematical bold nine
      {"₋5", "?5", 0.0},          // subscript minus
      {"1½", "1?", 1.0},          // vulgar fraction one half
      {"①", "\xA2\xD9", 0.0},     // a circled one GBK has: its own two bytes
      {"５\xFF", "\xA3\xB5?", 5.0},  // a byte that is no UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(TextToNumber(GbkFromUtf8(c.utf8)), c.number) << c.utf8;
  }
}

}  // namespace
}  // namespace quorlin
