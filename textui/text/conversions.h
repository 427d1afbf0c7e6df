// Laying out texts and turning numbers into text and back, by the toolkit's
// number formats. Bad number text reads as 0; nothing here fails.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"

namespace textui {

using matchkey::Text;

// The toolkit's real number: binary floating point with a 52-bit mantissa
// (at least the 39 bits, about 11 significant digits, that the formats need).
// Texts whose magnitude lies outside RealMin..RealMax read as 0.
using Real = double;
inline constexpr Real RealMax = 1.7014118346046923e38;   // 2^127
inline constexpr Real RealMin = 2.9387358770557188e-39;  // 2^-128

// Decimals count meaning "as many as the value needs, up to 11".
inline constexpr std::uint8_t AllDecimals = 255;
inline constexpr int MaxSignificantDigits = 11;

// The text centred in exactly width characters of fill (an odd extra fill
// goes to the right), or the middle width characters of a longer text.
Text Center_Text(const Text& text, std::uint8_t width, char fill);
// Mode L, R, B (both) or A (all), in either case: removes ch from the start,
// the end, both ends or everywhere. Any other mode leaves the text alone.
Text Strip_Char(char mode, char ch, const Text& text);
// Position (from 1) of the last ch in the text, 0 when there is none.
std::uint8_t Last_Char_Pos(char ch, const Text& text);

Text Long_To_Text(std::int32_t value);
// Integer text: leading blanks, an optional sign, then decimal digits or "$"
// and hexadecimal digits, running to the end. Bad text gives 0.
std::int32_t Text_To_Long(const Text& text);
// The integer text rule with its verdict: false (and value untouched) for
// bad text.
bool Try_Text_To_Long(const Text& text, std::int32_t& value);
// The low 16 bits of Text_To_Long: 40000 comes back as the pattern 9C40h.
std::int16_t Text_To_Int(const Text& text);

// Fixed-point text with decimals digits after the point (at most 11; 255: as
// many as needed), rounded half away from zero, never more than 11
// significant digits.
Text Real_To_Text(Real value, std::uint8_t decimals);
Real Text_To_Real(const Text& text);
// Text_To_Real with its verdict: false for bad text and for a magnitude
// outside RealMin..RealMax (other than 0).
bool Try_Text_To_Real(const Text& text, Real& value);

}  // namespace textui
