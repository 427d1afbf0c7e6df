/*
 * Lays out bounded texts and turns integers and reals into text and back. Integer text goes
 * through Parse_Integer, whose empty optional separates bad text from a true 0; the plain readers
 * flatten that to 0, the Try_ readers report it. A real goes out as decimal digits with an
 * exponent, and all rounding is done on those characters rather than in binary. A real comes in by
 * being rewritten into the form std::from_chars accepts, with Parse_Integer reading its exponent.
 * The functions keep no state between calls.
 */
#include "textui/text/conversions.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace textui {

Text Center_Text(const Text& text, std::uint8_t width, char fill) {
    Text result(std::string(width, fill));
    const std::size_t d = text.Length;
    if (d <= width) {
        // Integer division puts the smaller half in front: "ABC" in 8 starts at (8 - 3) / 2 = 2
        // and leaves three fills behind.
        const std::size_t start = (width - d) / 2;
        for (std::size_t i = 0; i < d; ++i) result.Chars[start + i] = text.Chars[i];
    } else {
        // An odd surplus loses its extra character on the right: "ABCDEF" in 3 skips (6 - 3) / 2 =
        // 1 and keeps "BCD".
        result.Assign(text.View().substr((d - width) / 2, width));
    }
    return result;
}

Text Strip_Char(char mode, char ch, const Text& text) {
    std::string_view view = text.View();
    const char upper = (mode >= 'a' && mode <= 'z') ? static_cast<char>(mode - 'a' + 'A') : mode;
    const bool left = upper == 'L' || upper == 'B';
    const bool right = upper == 'R' || upper == 'B';
    if (upper == 'A') {
        Text result;
        for (char c : view) {
            if (c != ch) result.Append(c);
        }
        return result;
    }
    // Mode B runs both loops. When the text is nothing but ch, this one empties the view, so the
    // second must test for empty before it looks at back().
    if (left) {
        while (!view.empty() && view.front() == ch) view.remove_prefix(1);
    }
    if (right) {
        while (!view.empty() && view.back() == ch) view.remove_suffix(1);
    }
    return Text(view);
}

std::uint8_t Last_Char_Pos(char ch, const Text& text) {
    // i is the position from 1, one above the index, so the unsigned counter can end at 0 without
    // wrapping.
    for (std::size_t i = text.Length; i > 0; --i) {
        if (text.Chars[i - 1] == ch) return static_cast<std::uint8_t>(i);
    }
    return 0;
}

Text Long_To_Text(std::int32_t value) {
    char digits[16];
    // The longest value, "-2147483648", takes 11 characters, so the buffer cannot run out and the
    // error code needs no look.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

int Hex_Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The integer text rule; nothing when the text is bad.
std::optional<std::int32_t> Parse_Integer(std::string_view text, bool leading_blanks) {
    std::size_t i = 0;
    if (leading_blanks) {
        while (i < text.size() && text[i] == ' ') ++i;
    }
    bool negative = false;
    // Steps past either sign, but only '-' sets negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    // Without this test "", "-" and "$" would skip the loop below and pass as a valid 0.
    if (i == text.size()) return std::nullopt;  // no digit
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? Hex_Digit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so value is below 2^32 at the next multiplication and 64 bits
        // cannot overflow. The decimal limit ignores the sign, so "-2147483648" is refused, while
        // "$FFFFFFFF" passes and becomes -1.
        if (value > (hex ? 0xFFFFFFFFULL : 2147483647ULL)) return std::nullopt;
    }
    auto result = static_cast<std::uint32_t>(value);  // a hexadecimal value is a bit pattern
    // Negated as unsigned, where wrapping is defined: "-$80000000" yields the pattern 80000000h
    // again instead of overflowing.
    if (negative) result = 0u - result;
    return static_cast<std::int32_t>(result);
}

}  // namespace

std::int32_t Text_To_Long(const Text& text) { return Parse_Integer(text.View(), true).value_or(0); }

bool Try_Text_To_Long(const Text& text, std::int32_t& value) {
    const auto parsed = Parse_Integer(text.View(), true);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

std::int16_t Text_To_Int(const Text& text) {
    // The cut to 16 bits is no range check: 65536 gives 0, just as bad text does.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(Text_To_Long(text) & 0xFFFF));
}

namespace {

// A decimal number d1.d2d3... times 10^exponent, digits as characters.
struct Decimal {
    // The first digit is the one before the point, so 1234.5 is "12345" with exponent 3.
    std::string digits;
    int exponent = 0;
};

// The shortest decimal that reads back as the same binary value, so that
// binary artefacts (0.06 held as 0.0599999...) never show.
Decimal Shortest_Decimal(Real magnitude) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    Decimal d;
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    // std::from_chars refuses a plus sign, so it is stepped over: "1.2345e+03" is read from "03",
    // but "6e-02" from "-02".
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), d.exponent);
    return d;
}

// Increments a digit string; true when the carry runs out of its front.
bool Increment(std::string& digits) {
    // Nines turn to 0 until a smaller digit takes the carry: "199" becomes "200". "999" becomes
    // "000" and returns true, and the caller must then put the 1 in front.
    for (std::size_t i = digits.size(); i > 0; --i) {
        if (digits[i - 1] != '9') {
            ++digits[i - 1];
            return false;
        }
        digits[i - 1] = '0';
    }
    return true;
}

void Round_To_Significant(Decimal& d, std::size_t significant) {
    if (d.digits.size() <= significant) return;
    const bool up = d.digits[significant] >= '5';
    d.digits.resize(significant);
    // A carry out of the front keeps the length and raises the exponent. 99999999999.5 has twelve
    // digits; its eleven nines become "10000000000" and the exponent goes from 10 to 11.
    if (up && Increment(d.digits)) {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exponent;
    }
}

}  // namespace

Text Real_To_Text(Real value, std::uint8_t decimals) {
    // AllDecimals (255) is held to 11 here as well; its surplus zeros are trimmed at the end.
    const int shown = decimals > MaxSignificantDigits ? MaxSignificantDigits : decimals;
    // Infinities and NaN print as 0. This must precede the sign test, or minus infinity would
    // print as "-0".
    if (!std::isfinite(value)) value = 0;
    const bool negative = value < 0;

    Decimal d = value == 0 ? Decimal{"0", 0} : Shortest_Decimal(std::fabs(value));
    Round_To_Significant(d, MaxSignificantDigits);

    // Fixed point: one character per place value from 10^top down to 10^-shown.
    const int top = d.exponent > 0 ? d.exponent : 0;
    // 1234.5 with 2 decimals has top 3 and so 3 + 2 + 1 = 6 places, filled as "123450". Places the
    // digits do not reach stay 0, as the last one of 123456789010.
    std::string places(static_cast<std::size_t>(top + shown + 1), '0');
    bool round_up = false;
    for (std::size_t k = 0; k < d.digits.size(); ++k) {
        const int place = d.exponent - static_cast<int>(k);
        if (place >= -shown) {
            places[static_cast<std::size_t>(top - place)] = d.digits[k];
        } else if (place == -shown - 1) {
            // Only the digit right behind the last shown place decides. For 1e-20 with 2 decimals
            // no digit stands there, so nothing rounds up.
            round_up = d.digits[k] >= '5';  // half away from zero at the last shown digit
        }
    }
    // 9.99 with 1 decimal fills "99", carries to "00" and grows to "100", which prints as 10.0.
    // The integer part must be measured after this, since it may have gained a place.
    if (round_up && Increment(places)) places.insert(places.begin(), '1');

    std::string text = negative ? "-" : "";
    const std::size_t integer_digits = places.size() - static_cast<std::size_t>(shown);
    std::size_t first = 0;
    while (first + 1 < integer_digits && places[first] == '0') ++first;
    text.append(places, first, integer_digits - first);
    if (shown > 0) {
        text += '.';
        text.append(places, integer_digits, std::string::npos);
    }
    // shown is 11 here, so the text has a point and the trimming stops there at the latest: 100
    // keeps its own zeros.
    if (decimals == AllDecimals) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return Text(text);
}

Real Text_To_Real(const Text& source) {
    Real value = 0;
    return Try_Text_To_Real(source, value) ? value : 0;
}

bool Try_Text_To_Real(const Text& source, Real& result) {
    std::string text(source.View());
    if (text.empty()) return false;
    // These three repairs act on the ends of the raw text, before blanks are skipped. "5." loses
    // its point here, while "1.e2" keeps it and is refused below.
    if (text[0] == '.') text.insert(0, "0");
    if (text.size() >= 2 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
    if (text.back() == '.') text.pop_back();

    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;  // sign, mantissa and exponent as from_chars reads them
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A plus sign is passed over uncopied, because std::from_chars accepts only a minus.
        if (text[i] == '-') number += '-';
        ++i;
    }
    auto is_digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    const std::size_t integer_start = i;
    while (is_digit(i)) number += text[i++];
    const bool integer_digits = i > integer_start;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!is_digit(i)) return false;  // a point needs digits after it
        // Reached when blanks stand before the point, as in " .5", which the repair above does not
        // see.
        if (!integer_digits) number += '0';
        number += '.';
        while (is_digit(i)) number += text[i++];
    } else if (!integer_digits) {
        return false;  // no digit at all
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        // The exponent follows the integer rule without leading blanks, so "1e$A" means 1e10 and
        // "1e 2" is bad.
        const auto exponent = Parse_Integer(std::string_view(text).substr(i + 1), false);
        if (!exponent || *exponent < -63 || *exponent > 63) return false;
        number += 'e' + std::to_string(*exponent);
        // Parse_Integer accepts only text that runs to the end, so nothing is left to read.
        i = text.size();
    }
    if (i != text.size()) return false;  // the number must run to the end

    Real value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    const Real magnitude = std::fabs(value);
    // The exponent limit alone is not enough: "1e63" passes it and fails here. Since result is set
    // only after this test, a false return leaves the caller's value untouched.
    if (magnitude > RealMax || (magnitude != 0 && magnitude < RealMin)) return false;
    result = value;
    return true;
}

}  // namespace textui
