// Any text into the number and date conversions: no undefined behaviour, and
// a real read from text and written with all its decimals reads back within
// rounding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textui/text/conversions.h"
#include "textui/text/dates.h"

using namespace textui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Text text(std::string_view(reinterpret_cast<const char*>(data), size < 255 ? size : 255));
    (void)Text_To_Long(text);
    (void)Text_To_Int(text);
    const Real value = Text_To_Real(text);
    if (!std::isfinite(value) || std::fabs(value) > RealMax) std::abort();
    for (std::uint8_t decimals : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{11}, AllDecimals}) {
        const Text shown = Real_To_Text(value, decimals);
        if (shown.Length == 0) std::abort();
        if (decimals == AllDecimals && shown.Length < 200) {
            const Real back = Text_To_Real(shown);
            const Real tolerance = std::fmax(std::fabs(value) * 1e-10, 6e-12);
            if (back != 0 || std::fabs(value) > 6e-12) {
                if (std::fabs(back - value) > tolerance) std::abort();
            }
        }
    }
    for (DateFormat format = FirstDateFormat; format <= LastDateFormat; ++format) {
        const bool valid = Valid_Date(text, format);
        const DayNumber days = Date_To_Days(text, format);
        // Four-digit years: the text's date comes back (day 0, 1 January 1900,
        // is also "no date" and reads back as the blank text).
        if (valid && format % 2 == 0 && days != 0) {
            const Text again = Days_To_Date(days, format);
            if (Date_To_Days(again, format) != days) std::abort();
        }
        (void)Keep_Digits(text);
    }
    return 0;
}
