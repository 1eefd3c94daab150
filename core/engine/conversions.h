#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlin {

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23. The top
// byte carries no component.
using ColourValue = std::int32_t;

// Renders a colour value or one of its components as text:
//   1, 2, 3  the red, green, blue component in decimal;
//   4, 5     "0x" or "#" and the whole value in upper-case hexadecimal
//            (blue first, so not web notation);
//   other    "-1".
std::string ColorComponentText(ColourValue colour, int which);

// A colour value as users read colours everywhere else, red first:
// "#RRGGBB" in upper-case hexadecimal. The tooltips and the command line
// show this, never the value's own blue-first order above.
std::string ColourHexText(ColourValue colour);

// Reads a number from the start of a GBK text the way atof does, after
// folding full-width ASCII forms (and the ideographic space) to ASCII.
// Accepts d/D as well as e/E before the exponent. No number reads as 0.
double TextToNumber(std::string_view gbk_text);

// Whether TextToNumber finds a number at the text's start at all, rather
// than reading 0 for want of one ("12abc" has one, "abc" and "" have none).
bool TextHasNumber(std::string_view gbk_text);

// "%d" and "%.13g".
std::string NumberToText(std::int32_t value);
std::string NumberToText(double value);

// Cuts the fraction toward zero and keeps the low 32 bits of the 64-bit
// integer part; NaN and magnitudes from 2^63 up give 0.
std::int32_t TruncateToInteger(double value);

}  // namespace quorlin
