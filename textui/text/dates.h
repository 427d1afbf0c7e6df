// Dates as texts in six layouts and as day numbers from 1 January 1900.
// Reading a text counts digits: the n-th digit of the text is the n-th digit
// of the layout, whatever stands between them.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"

namespace textui {

using matchkey::Text;

// 1 "MM/DD/YY", 2 "MM/DD/YYYY", 3 "MM/YY", 4 "MM/YYYY", 5 "DD/MM/YY",
// 6 "DD/MM/YYYY". Every operation is defined for formats 1 to 6 only.
using DateFormat = std::uint8_t;
// Days since 1 January 1900 (day 0, which also stands for no date) up to
// 6 June 2079 (65535).
using DayNumber = std::uint16_t;

inline constexpr DateFormat FirstDateFormat = 1;
inline constexpr DateFormat LastDateFormat = 6;

// The format's name, as the form engine shows it ("MM/DD/YY" ...).
const char* Date_Format_Name(DateFormat format);

// The text is a real date with a year from 1900 to 2078.
bool Valid_Date(const Text& text, DateFormat format);
// Defined for texts Valid_Date accepts; any other text gives some number.
DayNumber Date_To_Days(const Text& text, DateFormat format);
// The date's text, or the format's blank text ("  /  /  " ...) for day 0.
Text Days_To_Date(DayNumber days, DateFormat format);
Text Date_To_Text(std::uint16_t day, std::uint16_t month, std::uint16_t year, DateFormat format);
Text Keep_Digits(const Text& text);

// The digit readers behind the operations above, open for tests.
// The n-th digit of the text; the last character when it has fewer digits;
// the character with code 0 for an empty text.
char Date_Digit(const Text& text, int n);
std::uint16_t Date_Day(const Text& text, DateFormat format);
std::uint16_t Date_Month(const Text& text, DateFormat format);
// Two-digit years below 78 lie in 2000-2077; a value still below 1000 gets
// 1900 added.
std::uint16_t Date_Year(const Text& text, DateFormat format);

}  // namespace textui
