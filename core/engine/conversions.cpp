#include "core/engine/conversions.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorlin {
namespace {

// GBK rows: 0xA3 0xA1..0xFE are the full-width forms of '!'..'~';
// 0xA1 0xA1 is the ideographic space.
std::string FoldFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    if (i + 1 == text.size()) break;  // a lone lead byte at the end is dropped
    const auto trail = static_cast<unsigned char>(text[++i]);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (lead == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(lead));
      out.push_back(static_cast<char>(trail));
    }
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number at the start of `s` in atof's grammar, with a d/D
// exponent rewritten as e, or "" when there is none.
std::string NumberPrefix(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  std::string number;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number.push_back(s[i++]);
  bool any_digit = false;
  while (i < s.size() && IsDigit(s[i])) {
    number.push_back(s[i++]);
    any_digit = true;
  }
  if (i < s.size() && s[i] == '.') {
    number.push_back(s[i++]);
    while (i < s.size() && IsDigit(s[i])) {
      number.push_back(s[i++]);
      any_digit = true;
    }
  }
  if (!any_digit) return {};
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) exponent.push_back(s[j++]);
      number += exponent;
    }
  }
  return number;
}

// Reads a validated decimal number, correctly rounded, with a point as the
// decimal mark whatever the user's locale, so that both systems give the
// same bits for the same text.
double ReadDecimal(const std::string& number) {
#ifdef _WIN32
  // MinGW's strtod is its own correctly rounded one (David Gay's), not the
  // old msvcrt's, and a Windows program keeps the "C" locale unless it
  // calls setlocale, which ours never does.
  return std::strtod(number.c_str(), nullptr);
#else
  // The Qt front-end switches to the user's locale, so the C locale is
  // named explicitly.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(number.c_str(), nullptr, c_locale);
#endif
}

}  // namespace

std::string ColorComponentText(ColourValue colour, int which) {
  const auto bits = static_cast<std::uint32_t>(colour);
  char hex[16];
  switch (which) {
    case 1:
      return NumberToText(static_cast<std::int32_t>(bits & 255));
    case 2:
      return NumberToText(std::trunc(static_cast<double>(bits & 65280) / 256.0));
    case 3:
      return NumberToText(std::trunc(static_cast<double>(bits & 16711680) / 65536.0));
    case 4:
      std::snprintf(hex, sizeof hex, "0x%X", bits);
      return hex;
    case 5:
      std::snprintf(hex, sizeof hex, "#%X", bits);
      return hex;
    default:
      return "-1";
  }
}

std::string ColourHexText(ColourValue colour) {
  const auto bits = static_cast<std::uint32_t>(colour);
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
  return hex;
}

double TextToNumber(std::string_view gbk_text) {
  const std::string number = NumberPrefix(FoldFullWidth(gbk_text));
  if (number.empty()) return 0.0;
  // The prefix is already validated, so strtod reads all of it.
  return ReadDecimal(number);
}

bool TextHasNumber(std::string_view gbk_text) { return !NumberPrefix(FoldFullWidth(gbk_text)).empty(); }

std::string NumberToText(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string NumberToText(double value) {
  // to_chars in general form is "%.13g" without the locale's decimal mark.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 13).ptr;
  return std::string(text, end);
}

std::int32_t TruncateToInteger(double value) {
  constexpr double kTwo63 = 9223372036854775808.0;
  std::int64_t whole = std::numeric_limits<std::int64_t>::min();
  if (!std::isnan(value) && value < kTwo63 && value >= -kTwo63) {
    whole = static_cast<std::int64_t>(value);  // truncates toward zero
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

}  // namespace quorlin
