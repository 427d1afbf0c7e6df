/*
 * Checks text layout and number conversion mostly with tables of input and expected result, run
 * through one loop per table. The plain readers give 0 for bad text, so in their tables a 0 beside
 * a text that is no zero means that the text was refused. Two further tests check properties
 * instead of fixed results: the shape of printed reals and how closely a printed real reads back.
 * The tests share no state and can run in any order.
 */
#include "textui/text/conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace textui;

namespace {

TEST(CenterText, CentresOrCutsToTheMiddle) {
    const struct {
        const char* text;
        // Being an int, the width prints as a number in a failure message; a std::uint8_t would
        // print as a character.
        int width;
        const char* result;
    } cases[] = {
        {"ABC", 8, "##ABC###"}, {"ABCDEFG", 3, "CDE"}, {"ABCDEF", 3, "BCD"}, {"ABC", 0, ""},
        {"", 4, "####"},        {"AB", 2, "AB"},       {"AB", 3, "AB#"},     {"ABCD", 1, "B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Center_Text(Text(c.text), static_cast<std::uint8_t>(c.width), '#').Str(), c.result)
            << c.text << " in " << c.width;
    }
    // The greatest width the parameter can carry must fill the text completely.
    EXPECT_EQ(Center_Text(Text("X"), 255, '.').Length, 255);
}

// The inner star of "a*b" shows whether a mode stops at the first other character; only A may
// remove it. 'X' stands for the modes that change nothing.
TEST(StripChar, Modes) {
    const struct {
        char mode;
        const char* text;
        const char* result;
    } cases[] = {
        {'L', "**a*b**", "a*b**"},   {'R', "**a*b**", "**a*b"}, {'B', "**a*b**", "a*b"},
        {'b', "**a*b**", "a*b"},     {'A', "**a*b**", "ab"},    {'a', "***", ""},
        {'X', "**a*b**", "**a*b**"}, {'L', "***", ""},          {'B', "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Strip_Char(c.mode, '*', Text(c.text)).Str(), c.result) << c.mode << " " << c.text;
    }
}

TEST(LastCharPos, FindsTheLastOccurrence) {
    EXPECT_EQ(Last_Char_Pos('.', Text("1.2.3")), 4);
    EXPECT_EQ(Last_Char_Pos('.', Text("123")), 0);
    EXPECT_EQ(Last_Char_Pos('.', Text("")), 0);
    // Position 255 is the top of the return type, so a position counted one too high would wrap to
    // 0 and look like "not found".
    EXPECT_EQ(Last_Char_Pos('x', Text(std::string(255, 'x'))), 255);
}

TEST(LongToText, Values) {
    EXPECT_EQ(Long_To_Text(0).Str(), "0");
    EXPECT_EQ(Long_To_Text(-17).Str(), "-17");
    EXPECT_EQ(Long_To_Text(2147483647).Str(), "2147483647");
    // Written as a subtraction because 2147483648 does not fit an int. Long_To_Text can print this
    // value, though Text_To_Long refuses the decimal text of it.
    EXPECT_EQ(Long_To_Text(-2147483647 - 1).Str(), "-2147483648");
}

// The pairs around the limits matter most: "$FFFFFFFF" is -1 but one hexadecimal digit more is
// bad, and "-2147483647" is the lowest decimal text accepted. "\t7" shows that only blanks may
// lead.
TEST(IntegerText, TheRuleForLongAndInt) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},
        {"12a", 0},
        {"99999999999", 0},
        {"-12", -12},
        {"$FF", 255},
        {"  7", 7},
        {"7 ", 0},
        {"+7", 7},
        {"- 7", 0},
        {"$ff", 255},
        {"-$10", -16},
        {"$", 0},
        {"-", 0},
        {"   ", 0},
        {"$FFFFFFFF", -1},
        {"$100000000", 0},
        {"2147483647", 2147483647},
        {"-2147483648", 0},
        {"-2147483647", -2147483647},
        {"\t7", 0},
        {"0x10", 0},
        {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(Text_To_Long(Text(c.text)), c.value) << "'" << c.text << "'";

    // 40000 - 65536 = -25536; the next line checks that the same 16 bits still read as 40000 when
    // unsigned.
    EXPECT_EQ(Text_To_Int(Text("40000")), static_cast<std::int16_t>(-25536));
    EXPECT_EQ(static_cast<std::uint16_t>(Text_To_Int(Text("40000"))), 40000);
    EXPECT_EQ(Text_To_Int(Text("65536")), 0);
    EXPECT_EQ(Text_To_Int(Text("-1")), -1);
    EXPECT_EQ(Text_To_Int(Text("12a")), 0);
}

// Several rows fix the sign of results that round to zero: -0.004 with 2 decimals is "-0.00", and
// -1e-15 with 255 is "-0". 123456789012.5 shows the eleven-digit limit reaching into the integer
// part, where the twelfth digit becomes 0.
TEST(RealToText, RoundsInDecimal) {
    const struct {
        Real value;
        int decimals;
        const char* text;
    } cases[] = {
        {1234.5, 2, "1234.50"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.06, 1, "0.1"},
        {9.99, 1, "10.0"},
        {1.25, 255, "1.25"},
        {100, 255, "100"},
        {0, 255, "0"},
        {-0.004, 2, "-0.00"},
        {123456789012.5, 2, "123456789010.00"},
        {3.14159, 15, "3.14159000000"},
        {0, 0, "0"},
        {0, 3, "0.000"},
        {0.5, 0, "1"},
        {0.49, 0, "0"},
        {-0.5, 0, "-1"},
        {1e-20, 2, "0.00"},
        {0.005, 2, "0.01"},
        {1.005, 2, "1.01"},       // 1.00499999... in binary, 1.005 in decimal
        {0.1 + 0.2, 255, "0.3"},  // 0.30000000000000004 in binary
        {99999999999.5, 0, "100000000000"},
        {123456789025.0, 0, "123456789030"},  // half away from zero at the 11th digit
        {1.7e38, 2, "170000000000000000000000000000000000000.00"},
        {-1e-15, 255, "-0"},
        {2.0 / 3.0, 255, "0.66666666667"},
        {12.0, 1, "12.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real_To_Text(c.value, static_cast<std::uint8_t>(c.decimals)).Str(), c.text)
            << c.value << " with " << c.decimals;
    }
}

// Looks only at the form, whatever the digits: no point with 0 decimals, and no dangling point or
// zero with AllDecimals.
TEST(RealToText, DecimalsZeroAndAllDecimalsShapes) {
    for (Real v : {0.0, 1.0, -1.5, 123.456, 0.001, 1e10, 98765.4321, 0.1, 10.0, 1000.0}) {
        const std::string none = Real_To_Text(v, 0).Str();
        EXPECT_EQ(none.find('.'), std::string::npos) << v;
        const std::string all = Real_To_Text(v, AllDecimals).Str();
        EXPECT_NE(all.back(), '.') << v;
        // A final 0 is wrong only behind a point; 10 and 1000 rightly end in one.
        if (all.find('.') != std::string::npos) {
            EXPECT_NE(all.back(), '0') << v;
        }
    }
}

// "1e63" and "1e64" both give 0, but the first fails the magnitude test and the second the
// exponent limit. "3e-39" lies just above RealMin and is kept, while "1e-39" lies below it and is
// not.
TEST(TextToReal, Values) {
    const struct {
        const char* text;
        Real value;
    } cases[] = {
        {".5", 0.5},      {"-.5", -0.5},     {"5.", 5},
        {" 12", 12},      {"1e3", 1000},     {"12 ", 0},
        {"1,5", 0},       {"-", 0},          {"", 0},
        {".", 0},         {"1.5e-2", 0.015}, {"1E+2", 100},
        {"+3", 3},        {"1e38", 1e38},    {"1e63", 0},
        {"1e64", 0},      {"1e-38", 1e-38},  {"1e-63", 0},
        {"2e38", 0},      {"1e-39", 0},      {"1.7e38", 1.7e38},
        {"3e-39", 3e-39}, {"e5", 0},         {"1e", 0},
        {"1e 2", 0},      {"1.e2", 0},       {"5.5.", 5.5},
        {"  -.5", -0.5},  {" .5", 0.5},      {"1e$A", 1e10},
        {"0", 0},         {"-0.25", -0.25},  {"123456789012", 123456789012.0},
        {"1.2.3", 0},     {"--1", 0},
    };
    // Exact comparison is sound here, since the reader and the compiler's literals both give the
    // nearest double.
    for (const auto& c : cases) EXPECT_EQ(Text_To_Real(Text(c.text)), c.value) << "'" << c.text << "'";
}

TEST(RealText, RoundTripKeepsElevenDigits) {
    // Within rounding: 11 significant digits, or the 11th decimal.
    for (Real v : {1.0, -2.5, 0.1, 123.456, 98765.4321, 3.14159265358979, 1e30, -7.25e-20, 6.02214076e23}) {
        const Real back = Text_To_Real(Real_To_Text(v, AllDecimals));
        // Large values are held to a relative error of 1e-10. The fixed 5e-12, half a unit of the
        // 11th decimal, is for tiny ones: -7.25e-20 prints as "-0" and comes back as zero.
        EXPECT_NEAR(back, v, std::max(std::abs(v) * 1e-10, 5e-12)) << v;
    }
}

}  // namespace
