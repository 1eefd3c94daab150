#include "core/engine/conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>

namespace quorlin {
namespace {

struct ToleranceCase {
  const char* text;  // GBK bytes
  std::int32_t tolerance;
};

// Names each case after its text: letters, digits and number signs as they
// are, every other byte percent-escaped, so "1e2" reads 1e2 and a full-width
// digit one reads %A3%B1.
void PrintTo(const ToleranceCase& c, std::ostream* out) {
  *out << (*c.text ? "" : "(empty)");
  for (const char* p = c.text; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (std::isalnum(byte) || byte == '.' || byte == '+' || byte == '-') {
      *out << *p;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      *out << '%' << kHex[byte >> 4] << kHex[byte & 15];
    }
  }
  *out << " gives " << c.tolerance;
}

class ToleranceText : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceText, ReadsAsTheUserExpects) {
  EXPECT_EQ(TruncateToInteger(TextToNumber(GetParam().text)), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToleranceText,
    ::testing::Values(ToleranceCase{"100", 100}, ToleranceCase{"", 0}, ToleranceCase{"abc", 0},
                      ToleranceCase{"12.5", 12}, ToleranceCase{"-5", -5},
                      ToleranceCase{" \t\r\n\v\f100", 100}, ToleranceCase{"100abc", 100},
                      ToleranceCase{"1e2", 100}, ToleranceCase{"1d2", 100},
                      ToleranceCase{"1D+2", 100}, ToleranceCase{"1E-1", 0},
                      ToleranceCase{"0x64", 0}, ToleranceCase{"\xA3\xB1\xA3\xB0\xA3\xB0", 100},
                      ToleranceCase{"1e400", 0}, ToleranceCase{"inf", 0}, ToleranceCase{"nan", 0},
                      ToleranceCase{"+7", 7}, ToleranceCase{".5e1", 5}, ToleranceCase{"5.", 5},
                      ToleranceCase{".", 0}, ToleranceCase{"-", 0}, ToleranceCase{"1e", 1},
                      ToleranceCase{"2e+", 2}, ToleranceCase{"4294967396", 100},
                      // Full-width sign, point and exponent letter; ideographic space.
                      ToleranceCase{"\xA1\xA1\xA3\xAD\xA3\xB1\xA3\xB2\xA3\xAE\xA3\xB9", -12},
                      ToleranceCase{"\xA3\xB1\xA3\xE5\xA3\xB2", 100},
                      // Another double-byte character ends the number, even
                      // when its trail byte looks like a digit.
                      ToleranceCase{"1\xB0\x35", 1}, ToleranceCase{"\xB0\x35" "5", 0},
                      // A lead byte at the very end is dropped.
                      ToleranceCase{"42\xA3", 42}));

TEST(TextToNumber, KeepsFractionsAndHugeValues) {
  EXPECT_DOUBLE_EQ(TextToNumber("12.9"), 12.9);
  EXPECT_EQ(TextToNumber("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("-1e400"), -std::numeric_limits<double>::infinity());
}

// Texts whose nearest double is hard to find: ties, more digits than a
// double holds, the edge of the subnormals and of the largest value. Each
// system's C library must give the correctly rounded bits (the old msvcrt
// did not), so that Linux and Windows read a tolerance alike; the %.13g
// texts of the same values must agree too.
TEST(TextToNumber, RoundsHardDecimalsToTheNearestDouble) {
  struct Case { const char* text; std::uint64_t bits; const char* printed; };
  for (const Case c : {Case{"9007199254740993", 0x4340000000000000, "9.007199254741e+15"},
                       Case{"4503599627370497.5", 0x4330000000000002, "4.50359962737e+15"},
                       Case{"2.4703282292062328e-324", 0x0000000000000001, "4.940656458412e-324"},
                       Case{"2.4703282292062327e-324", 0x0000000000000000, "0"},
                       Case{"2.2250738585072011e-308", 0x000fffffffffffff, "2.225073858507e-308"},
                       Case{"1.7976931348623159e308", 0x7ff0000000000000, "inf"},
                       Case{"179769313486231580793728971405301e276", 0x7fefffffffffffff, "1.797693134862e+308"},
                       Case{"1e23", 0x44b52d02c7e14af6, "1e+23"},
                       Case{"8.98846567431158e307", 0x7fe0000000000000, "8.988465674312e+307"},
                       Case{"123456789012345678901234567890", 0x45f8ee90ff6c373e, "1.234567890123e+29"}}) {
    const double value = TextToNumber(c.text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), c.bits) << c.text;
    EXPECT_EQ(NumberToText(value), c.printed) << c.text;
  }
}

TEST(TruncateToInteger, CutsTowardZeroAndKeepsTheLow32Bits) {
  struct Case { double x; std::int32_t result; };
  for (const Case c : {Case{12.9, 12}, Case{-12.9, -12}, Case{4294967296.0 + 100, 100},
                       Case{2147483648.0, -2147483647 - 1}, Case{9223372036854775808.0, 0},
                       Case{-9223372036854775808.0, 0}, Case{1e300, 0},
                       Case{std::numeric_limits<double>::infinity(), 0},
                       Case{-std::numeric_limits<double>::infinity(), 0},
                       Case{std::nan(""), 0}})
    EXPECT_EQ(TruncateToInteger(c.x), c.result) << c.x;
}

TEST(NumberToText, PrintsIntegersAndShortReals) {
  EXPECT_EQ(NumberToText(std::int32_t{-42}), "-42");
  EXPECT_EQ(NumberToText(255.0), "255");
  EXPECT_EQ(NumberToText(0.0), "0");
  EXPECT_EQ(NumberToText(0.1), "0.1");
  EXPECT_EQ(NumberToText(1.0 / 3.0), "0.3333333333333");
  EXPECT_EQ(NumberToText(1e20), "1e+20");
}

TEST(ColorComponentText, RendersComponentsAndHexTexts) {
  struct Case { ColourValue colour; int which; const char* text; };
  const ColourValue sample = (18 << 16) | (52 << 8) | 86;
  const ColourValue top_byte_only = static_cast<ColourValue>(0xFF000000u);
  for (const Case c : {Case{16711680, 1, "0"}, Case{16711680, 2, "0"}, Case{16711680, 3, "255"},
                       Case{sample, 1, "86"}, Case{sample, 2, "52"}, Case{sample, 3, "18"},
                       Case{16711680, 4, "0xFF0000"}, Case{16711680, 5, "#FF0000"},
                       Case{255, 5, "#FF"}, Case{0, 4, "0x0"},
                       Case{top_byte_only, 4, "0xFF000000"}, Case{top_byte_only, 1, "0"},
                       Case{top_byte_only, 2, "0"}, Case{top_byte_only, 3, "0"},
                       Case{sample, 0, "-1"}, Case{sample, 6, "-1"}, Case{sample, -1, "-1"}})
    EXPECT_EQ(ColorComponentText(c.colour, c.which), c.text) << c.colour << " " << c.which;
}

// Red first, as everywhere outside the value itself: pure blue is #0000FF
// and a green backdrop (62, 173, 81) #3EAD51, never the blue-first order.
TEST(ColourHexText, WritesRedFirst) {
  struct Case { ColourValue colour; const char* text; };
  for (const Case c : {Case{16711680, "#0000FF"}, Case{62 | (173 << 8) | (81 << 16), "#3EAD51"}, Case{0, "#000000"},
                       Case{static_cast<ColourValue>(0xFF0000FFu), "#FF0000"}})
    EXPECT_EQ(ColourHexText(c.colour), c.text) << c.colour;
}

}  // namespace
}  // namespace quorlin
