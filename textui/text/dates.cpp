/*
 * Reads dates from texts by counting digits, validates them and converts them to day numbers and
 * back. One layout table steers both directions: the readers take digit positions from it, the
 * writer takes the order of the parts. Date_To_Days relies on Valid_Date having accepted the text
 * and checks nothing itself. Both conversions count in years that begin in March, with the first
 * two months of 1900 handled apart.
 */
#include "textui/text/dates.h"

#include "textui/text/conversions.h"

namespace textui {

namespace {

// Where each format keeps its day, month and year among the text's digits
// (positions from 1; day 0 means the day is always 1).
struct Layout {
    const char* name;
    int day;
    int month;
    int year;
    // With 2, Date_To_Text drops the century; Date_Year reads this many digits and fills up short
    // years in either case.
    int year_digits;
    const char* blank;
};

// Rows must stay in the order of the format numbers, since Layout_Of picks row format - 1.
const Layout Layouts[] = {
    {"MM/DD/YY", 3, 1, 5, 2, "  /  /  "}, {"MM/DD/YYYY", 3, 1, 5, 4, "  /  /    "},
    {"MM/YY", 0, 1, 3, 2, "  /  "},       {"MM/YYYY", 0, 1, 3, 4, "  /    "},
    {"DD/MM/YY", 1, 3, 5, 2, "  /  /  "}, {"DD/MM/YYYY", 1, 3, 5, 4, "  /  /    "},
};

// Formats outside 1..6 are read as format 1 rather than out of the table.
const Layout& Layout_Of(DateFormat format) {
    return Layouts[(format >= FirstDateFormat && format <= LastDateFormat) ? format - 1 : 0];
}

// Text_To_Int of the count digits of the text from digit first on.
std::uint16_t Digits_Value(const Text& text, int first, int count) {
    Text digits;
    // Date_Digit repeats the last character when digits run out, so the year of "1231" in format 1
    // reads as "11". If that character is no digit, the integer rule refuses the piece and the
    // value is 0.
    for (int n = first; n < first + count; ++n) digits.Append(Date_Digit(text, n));
    return static_cast<std::uint16_t>(Text_To_Int(digits));
}

bool Two_Digit_Year(DateFormat format) { return Layout_Of(format).year_digits == 2; }

// Long_To_Text cut to 4 characters, with a 0 in front below 10.
Text Two_Or_More_Digits(std::uint16_t value) {
    Text text = Long_To_Text(value);
    // Values of five digits are cut, not refused: 65535 becomes "6553".
    if (text.Length > 4) text.Length = 4;
    if (value < 10) {
        Text padded("0");
        padded.Append(text.View());
        return padded;
    }
    return text;
}

}  // namespace

const char* Date_Format_Name(DateFormat format) { return Layout_Of(format).name; }

char Date_Digit(const Text& text, int n) {
    if (text.Empty()) return '\0';
    int seen = 0;
    for (std::size_t i = 0; i < text.Length; ++i) {
        const char c = text.Chars[i];
        // The order of the tests matters: seen goes up only when c is a digit.
        if (c >= '0' && c <= '9' && ++seen == n) return c;
    }
    return text.Chars[text.Length - 1];
}

std::uint16_t Date_Day(const Text& text, DateFormat format) {
    const Layout& layout = Layout_Of(format);
    return layout.day == 0 ? 1 : Digits_Value(text, layout.day, 2);
}

std::uint16_t Date_Month(const Text& text, DateFormat format) { return Digits_Value(text, Layout_Of(format).month, 2); }

std::uint16_t Date_Year(const Text& text, DateFormat format) {
    const Layout& layout = Layout_Of(format);
    std::uint16_t year = Digits_Value(text, layout.year, layout.year_digits);
    // 77 becomes 2077 and 78 becomes 1978 in the next step. Four-digit layouts pass through here
    // too, so "0999" reads as 2899.
    if (year < 78) year = static_cast<std::uint16_t>(year + 2000);
    if (year < 1000) year = static_cast<std::uint16_t>(year + 1900);
    return year;
}

bool Valid_Date(const Text& text, DateFormat format) {
    const std::uint16_t day = Date_Day(text, format);
    const std::uint16_t month = Date_Month(text, format);
    const std::uint16_t year = Date_Year(text, format);
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2078) return false;
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11: return day <= 30;
        // Dividing by 4 is enough for 1900 to 2078: 1900 is the only year there that breaks the
        // simple rule, and 2000 is a leap year.
        case 2: return day <= 28 || (day == 29 && year != 1900 && year % 4 == 0);
        default: return true;
    }
}

DayNumber Date_To_Days(const Text& text, DateFormat format) {
    const std::uint16_t d = Date_Day(text, format);
    std::uint16_t m = Date_Month(text, format);
    std::uint16_t y = Date_Year(text, format);
    // January and February 1900 would belong to the March year 1899, and y - 1900 would wrap below
    // zero.
    if (y == 1900 && m <= 2) return static_cast<DayNumber>(m == 1 ? d - 1 : d + 30);
    if (m > 2) {
        // March becomes month 0 and February month 11, which puts a leap day at the very end of
        // the year.
        m = static_cast<std::uint16_t>(m - 3);
    } else {
        m = static_cast<std::uint16_t>(m + 9);
        y = static_cast<std::uint16_t>(y - 1);
    }
    y = static_cast<std::uint16_t>(y - 1900);
    // 1461 is the days in four years, and (153m + 2) / 5 the days in the months before m. For
    // 01/01/2000, y is 99 and m is 10: 36159 + 306 + 1 + 58 = 36524.
    const std::uint32_t days = (std::uint32_t{y} * 1461u) / 4u + (std::uint32_t{m} * 153u + 2u) / 5u + d + 58u;
    return static_cast<DayNumber>(days);
}

Text Days_To_Date(DayNumber days, DateFormat format) {
    // 01/01/1900 has number 0 too, so it comes back as the blank text.
    if (days == 0) return Text(Layout_Of(format).blank);
    std::uint16_t day, month, year;
    if (days <= 58) {
        year = 1900;
        month = days <= 30 ? 1 : 2;
        day = static_cast<std::uint16_t>(days <= 30 ? days + 1 : days - 30);
    } else {
        // The reverse of the sum in Date_To_Days, valid from day 59 (1 March 1900) on; at 58 the
        // subtraction would wrap. For 36524, t is 145863, y is 99 and u is 1532, so m is 10 and
        // day is 1.
        const std::uint32_t t = 4u * days - 233u;
        const std::uint32_t y = t / 1461u;
        const std::uint32_t u = ((t % 1461u) / 4u) * 5u + 2u;
        const std::uint32_t m = u / 153u;
        day = static_cast<std::uint16_t>((u % 153u) / 5u + 1u);
        year = static_cast<std::uint16_t>(y + 1900u);
        // Months 10 and 11 are January and February, which belong to the next calendar year: here
        // 1999 becomes 2000.
        if (m < 10) {
            month = static_cast<std::uint16_t>(m + 3);
        } else {
            month = static_cast<std::uint16_t>(m - 9);
            ++year;
        }
    }
    return Date_To_Text(day, month, year, format);
}

Text Date_To_Text(std::uint16_t day, std::uint16_t month, std::uint16_t year, DateFormat format) {
    if (Two_Digit_Year(format)) {
        if (year >= 2000) {
            year = static_cast<std::uint16_t>(year - 2000);
        } else if (year > 1900) {
            year = static_cast<std::uint16_t>(year - 1900);
        } else if (year >= 100) {
            // Catches 1900 itself, which becomes 0 and prints as "00", the same as 2000.
            year = static_cast<std::uint16_t>(year % 100);
        }
    } else if (year < 1900) {
        // Short years get the split at 78 that Date_Year uses: 5 becomes 2005 and 99 becomes 1999.
        year = static_cast<std::uint16_t>(year + (year < 78 ? 2000 : 1900));
    }
    const Text d = Two_Or_More_Digits(day);
    const Text m = Two_Or_More_Digits(month);
    const Text y = Two_Or_More_Digits(year);
    Text text;
    auto put = [&](const Text& part) {
        if (!text.Empty()) text.Append('/');
        text.Append(part.View());
    };
    const Layout& layout = Layout_Of(format);
    // Digit positions double as the writing order: day before month in formats 5 and 6, month
    // first otherwise, and no day in formats 3 and 4.
    if (layout.day == 0) {
        put(m);
    } else if (layout.day < layout.month) {
        put(d);
        put(m);
    } else {
        put(m);
        put(d);
    }
    put(y);
    return text;
}

Text Keep_Digits(const Text& text) {
    Text digits;
    for (char c : text.View()) {
        if (c >= '0' && c <= '9') digits.Append(c);
    }
    return digits;
}

}  // namespace textui
