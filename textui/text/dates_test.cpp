/*
 * Checks date validation, the digit readers, both conversions and the writer with tables of known
 * results. The tables aim at the edges: 1900 as no leap year, the two-digit year split at 78,
 * texts with too few digits, and the first and last day numbers. The closing test walks through
 * the day numbers from 1 to 65535 and compares each text with the standard calendar, so an error
 * made alike in both conversions cannot hide.
 */
#include "textui/text/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace textui;

namespace {

// "12319" passes because its last digit serves twice, giving 12/31/99. "1-2-1-5-9-9" is 12/15/99
// whatever the separators, while "1-2-3-4-5-6" asks for day 34.
TEST(ValidDate, Table) {
    const struct {
        const char* text;
        int format;
        bool valid;
    } cases[] = {
        {"02/29/00", 1, true},     {"02/29/04", 1, true},  {"02/29/1900", 2, false}, {"02/28/1900", 2, true},
        {"04/31/99", 1, false},    {"04/30/99", 1, true},  {"13/01/99", 1, false},   {"31/12/99", 5, true},
        {"02/99", 3, true},        {"00/99", 3, false},    {"12/31/2078", 2, true},  {"01/01/2079", 2, false},
        {"12/31/1899", 2, false},  {"00/10/99", 1, false}, {"10/00/99", 1, false},   {"10/32/99", 1, false},
        {"12319", 1, true},        {"1231", 1, true},      {"", 1, false},           {"02/29/2001", 2, false},
        {"29/02/2000", 6, true},   {"12/2078", 4, true},   {"01/2079", 4, false},    {"1-2-1-5-9-9", 1, true},
        {"1-2-3-4-5-6", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Valid_Date(Text(c.text), static_cast<DateFormat>(c.format)), c.valid)
            << c.text << " format " << c.format;
    }
}

TEST(DateDigits, ReadByCountingDigits) {
    EXPECT_EQ(Date_Digit(Text("12/31/99"), 3), '3');
    EXPECT_EQ(Date_Digit(Text("12319"), 6), '9');
    // Only three digits exist, so the last character answers for the seventh; in the next line
    // that character is a slash.
    EXPECT_EQ(Date_Digit(Text("12/3"), 7), '3');
    EXPECT_EQ(Date_Digit(Text("12/"), 7), '/');
    EXPECT_EQ(Date_Digit(Text(""), 1), '\0');

    const struct {
        const char* text;
        int format;
        int day, month, year;
    } cases[] = {
        {"02/29/00", 1, 29, 2, 2000},  {"12/31/78", 1, 31, 12, 1978}, {"01/01/77", 1, 1, 1, 2077},
        {"12319", 1, 31, 12, 1999},    {"1231", 1, 31, 12, 2011},     {"", 1, 0, 0, 2000},
        {"02/99", 3, 1, 2, 1999},      {"31/12/99", 5, 31, 12, 1999}, {"07/0077", 4, 1, 7, 2077},
        {"01/01/0999", 2, 1, 1, 2899}, {"01/01/1000", 2, 1, 1, 1000},
    };
    for (const auto& c : cases) {
        const Text t(c.text);
        const auto f = static_cast<DateFormat>(c.format);
        // The readers judge nothing: an empty text gives day 0 and month 0, and its year 0 becomes
        // 2000. Format 3 has no day, so 1 is expected.
        EXPECT_EQ(Date_Day(t, f), c.day) << c.text;
        EXPECT_EQ(Date_Month(t, f), c.month) << c.text;
        EXPECT_EQ(Date_Year(t, f), c.year) << c.text;
    }
}

// Days 58 and 59 stand on either side of the change from the special case for early 1900 to the
// general formula. 36583 and 36584 do the same for the leap day of 2000.
TEST(DateToDays, Table) {
    const struct {
        const char* text;
        int days;
    } cases[] = {
        {"01/01/1900", 0},     {"01/31/1900", 30},    {"02/01/1900", 31},    {"02/28/1900", 58},
        {"03/01/1900", 59},    {"01/01/1901", 365},   {"12/31/1999", 36523}, {"01/01/2000", 36524},
        {"02/29/2000", 36583}, {"03/01/2000", 36584}, {"12/31/2078", 65378},
    };
    for (const auto& c : cases) EXPECT_EQ(Date_To_Days(Text(c.text), 2), c.days) << c.text;
}

// Day 0 must give the blank text of each format. 65535 falls in 2079, which Valid_Date refuses,
// yet it still has a text.
TEST(DaysToDate, Table) {
    const struct {
        int days;
        int format;
        const char* text;
    } cases[] = {
        {0, 1, "  /  /  "},    {0, 2, "  /  /    "},   {0, 3, "  /  "},        {0, 4, "  /    "},
        {0, 5, "  /  /  "},    {0, 6, "  /  /    "},   {58, 6, "28/02/1900"},  {1, 2, "01/02/1900"},
        {59, 2, "03/01/1900"}, {36584, 1, "03/01/00"}, {36584, 5, "01/03/00"}, {65535, 2, "06/06/2079"},
        {36524, 3, "01/00"},   {36524, 4, "01/2000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Days_To_Date(static_cast<DayNumber>(c.days), static_cast<DateFormat>(c.format)).Str(), c.text)
            << c.days << " format " << c.format;
    }
}

// Date_To_Text takes its numbers unchecked. 2100 in a two-digit format leaves 100, which prints
// with three digits, and 65535 shows each part cut to four characters.
TEST(DateToText, Table) {
    const struct {
        int day, month, year, format;
        const char* text;
    } cases[] = {
        {5, 7, 1999, 5, "05/07/99"}, {1, 7, 2000, 3, "07/00"},
        {9, 9, 5, 2, "09/09/2005"},  {9, 9, 1950, 1, "09/09/50"},
        {9, 9, 1900, 1, "09/09/00"}, {9, 9, 2100, 1, "09/09/100"},
        {9, 9, 99, 2, "09/09/1999"}, {31, 12, 2078, 6, "31/12/2078"},
        {12, 3, 2077, 4, "03/2077"}, {65535, 65535, 65535, 2, "6553/6553/6553"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date_To_Text(static_cast<std::uint16_t>(c.day), static_cast<std::uint16_t>(c.month),
                               static_cast<std::uint16_t>(c.year), static_cast<DateFormat>(c.format))
                      .Str(),
                  c.text);
    }
}

TEST(KeepDigits, RemovesEverythingElse) {
    EXPECT_EQ(Keep_Digits(Text("12/31/99")).Str(), "123199");
    EXPECT_EQ(Keep_Digits(Text("")).Str(), "");
    // Without digits the slash must go too, leaving an empty text rather than a lone separator.
    EXPECT_EQ(Keep_Digits(Text("a/b")).Str(), "");
}

TEST(FormatNames, AsTheFormEngineShowsThem) {
    const char* names[] = {"MM/DD/YY", "MM/DD/YYYY", "MM/YY", "MM/YYYY", "DD/MM/YY", "DD/MM/YYYY"};
    // EXPECT_STREQ compares the characters; comparing the two pointers would say nothing about the
    // names. The index f - 1 also pins each name to its format number.
    for (int f = 1; f <= 6; ++f) EXPECT_STREQ(Date_Format_Name(static_cast<DateFormat>(f)), names[f - 1]);
}

// Every day number to a format-2 text and back; the texts are checked against
// the C++ calendar, not against the code under test.
TEST(DayNumbers, EveryDayRoundTripsAndAgreesWithTheCalendar) {
    using namespace std::chrono;
    const sys_days day_zero = sys_days(year{1900} / January / 1);
    // Starts at 1 because day 0 gives the blank text, not a date.
    for (unsigned n = 1; n <= 65535; ++n) {
        const year_month_day date(day_zero + days{n});
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
        const Text text = Days_To_Date(static_cast<DayNumber>(n), 2);
        // ASSERT ends the test at the first wrong day; with EXPECT one error in the formula could
        // report thousands of them.
        ASSERT_EQ(text.Str(), expected) << n;
        if (n <= 65378) {  // up to 12/31/2078, the last year Valid_Date accepts
            ASSERT_TRUE(Valid_Date(text, 2)) << expected;
        }
        // Runs past 65378 as well: the days of 2079 must convert back correctly although
        // Valid_Date refuses their year.
        ASSERT_EQ(Date_To_Days(text, 2), n) << expected;
    }
}

}  // namespace
