/*
 * Builds byte-string keys that rank rows, the row to keep having the smallest key, and reads the
 * dates, times and numbers they order by. Append_Rank writes a preferred column's value if one is
 * set, else what the keep rule needs, and ends with the row number to break ties. A value not read
 * as a date goes through Append_Value, which tells numbers from text. The parsers return nullopt
 * for what they can't read. FieldFill separately notes which fields of a kept row are empty.
 */
#include "keying/record_keeping.h"

#include <algorithm>

#include "keying/sort_keys.h"

namespace matchkey {

namespace {

// A preferred value as a number: an optional sign, digits with at most one
// full stop among them, blanks around; the digits without leading zeros
// before the point and trailing ones after it.
struct Number {
    bool negative = false;
    // Views into the text parsed, which must outlive them; both are empty for zero.
    std::string_view whole, fraction;
};
std::optional<Number> Number_Of(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    Number n;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        n.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    n.whole = text.substr(0, point);
    n.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Tested before zeros are stripped, so 0 and 0.0 remain numbers while a lone sign or full stop
    // does not.
    if (n.whole.empty() && n.fraction.empty()) return std::nullopt;
    for (std::string_view digits : {n.whole, n.fraction}) {
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    while (!n.whole.empty() && n.whole.front() == '0') n.whole.remove_prefix(1);
    while (!n.fraction.empty() && n.fraction.back() == '0') n.fraction.remove_suffix(1);
    return n;
}

// A value's part of a key: numbers by their value (negative, zero,
// positive: the count of whole digits, then the digits), then other text
// byte by byte. Descending turns round the order among numbers and among
// text, but text still comes after every number.
void Append_Value(std::string& key, std::string_view value, bool descending) {
    const std::optional<Number> n = Number_Of(value);
    // This byte stays outside the descending inversion below, which keeps text after numbers.
    key += n ? '\0' : '\1';
    const std::size_t value_from = key.size();
    if (!n) {
        Append_Key_Text(key, value);
    } else if (n->whole.empty() && n->fraction.empty()) {
        key += '\1';
    } else {
        key += n->negative ? '\0' : '\2';
        const std::size_t from = key.size();
        // The digit count goes first so that 9 sorts before 10; 0.5 has a count of 0.
        Append_Key_Number(key, n->whole.size());
        key.append(n->whole);
        key.append(n->fraction);
        // Ends the digits below any digit, so 12 sorts before 12.5; inverted, it puts -12 after
        // -12.5.
        key += '\0';
        if (n->negative) Invert_Key_From(key, from);
    }
    // For a negative number this undoes the inversion above: -1 then sorts before -2.
    if (descending) Invert_Key_From(key, value_from);
}

// Digits alone, at most max of them (at least one); nullopt else.
std::optional<unsigned> Digits(std::string_view text, std::size_t max) {
    // At the largest max used here, 9, the result still fits 32 bits.
    if (text.empty() || text.size() > max) return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

// text cut at the first of cuts: the part before it, and text left after it.
std::string_view Cut(std::string_view& text, std::string_view cuts) {
    const std::size_t at = text.find_first_of(cuts);
    const std::string_view part = text.substr(0, at);
    // With no cut found the part is the whole text and nothing is left, so a missing minute or
    // month is then empty and refused by Digits.
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return part;
}

// A time of day as seconds: HH:MM[:SS[.fraction]] [AM|PM]; nullopt else.
std::optional<unsigned> Seconds_Of(std::string_view text) {
    unsigned add = 0;
    bool twelve = false;
    if (text.size() >= 2) {
        std::string end(text.substr(text.size() - 2));
        for (char& c : end) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (end == "AM" || end == "PM") {
            twelve = true;
            add = end == "PM" ? 12 : 0;
            text.remove_suffix(2);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        }
    }
    const auto hours = Digits(Cut(text, ":"), 2);
    const auto minutes = Digits(Cut(text, ":"), 2);
    unsigned seconds = 0;
    if (!text.empty()) {
        const auto whole = Digits(Cut(text, "."), 2);
        // A fraction, if present, must be 1 to 9 digits but adds nothing to the result.
        if (!whole || (!text.empty() && !Digits(text, 9))) return std::nullopt;
        seconds = *whole;
    }
    if (!hours || !minutes || *minutes > 59 || seconds > 60) return std::nullopt;
    if (twelve && (*hours < 1 || *hours > 12)) return std::nullopt;
    // 12 wraps to 0 before the half day is added: 12 AM is 0, 12 PM is 12, 1 PM is 13.
    const unsigned hour = twelve ? *hours % 12 + add : *hours;
    if (hour > 23) return std::nullopt;
    return (hour * 60 + *minutes) * 60 + seconds;
}

}  // namespace

std::optional<std::uint64_t> Date_Value(std::string_view text, DateOrder order) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string_view date = text, time;
    if (const std::size_t at = text.find_first_of(" T"); at != std::string_view::npos) {
        date = text.substr(0, at);
        time = text.substr(at + 1);
        while (!time.empty() && time.front() == ' ') time.remove_prefix(1);
        if (time.empty()) return std::nullopt;
    }
    const std::size_t first = date.find_first_of("-/.");
    if (first == std::string_view::npos) return std::nullopt;
    const char separator = date[first];
    std::string_view rest = date;
    // Both cuts use the first separator found, so in 2024-01/02 the month reads as 01/02 and
    // fails.
    const std::string_view a = Cut(rest, std::string_view(&separator, 1));
    const std::string_view b = Cut(rest, std::string_view(&separator, 1));
    const std::string_view c = rest;
    std::optional<unsigned> year, month, day;
    if (a.size() == 4 && separator != '.') {  // ISO: year first
        year = Digits(a, 4), month = Digits(b, 2), day = Digits(c, 2);
    } else if (c.size() == 4) {
        year = Digits(c, 4);
        month = Digits(order == DateOrder::MonthFirst ? a : b, 2);
        day = Digits(order == DateOrder::MonthFirst ? b : a, 2);
    }
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    static constexpr unsigned Days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    // February has 29 in the table, so only the 29th needs the leap test: 1900 fails it, 2000
    // passes.
    if (*day > Days[*month - 1] || (*month == 2 && *day == 29 && !leap)) return std::nullopt;
    std::uint64_t seconds = 0;
    if (!time.empty()) {
        const auto of_day = Seconds_Of(time);
        if (!of_day) return std::nullopt;
        seconds = *of_day;
    }
    // Each factor exceeds the largest value added after it (month 12, day 31, second 86400 at
    // 23:59:60), so the results order as the dates do. 2024-02-29 gives (2024 * 13 + 2) * 32 + 29
    // = 842077 before the seconds come in.
    return ((std::uint64_t{*year} * 13 + *month) * 32 + *day) * 86401 + seconds;
}

std::optional<KeepRule> Keep_Rule_Named(std::string_view name) {
    if (name == "first") return KeepRule::First;
    if (name == "last") return KeepRule::Last;
    if (name == "complete") return KeepRule::Complete;
    return std::nullopt;
}

void Append_Rank(std::string& key, const KeepOrder& order, std::uint64_t row,
                 std::span<const std::string_view> fields) {
    // A preferred column overrides Keep; ties then fall to the lower row.
    if (order.PreferColumn >= 0) {
        const auto column = static_cast<std::size_t>(order.PreferColumn);
        // A column past the row's end counts as empty.
        const std::string_view value = column < fields.size() ? fields[column] : std::string_view();
        const std::optional<std::uint64_t> date =
            order.PreferDates && !value.empty() ? Date_Value(value, order.Dates) : std::nullopt;
        if (value.empty()) {
            key += '\1';  // last in either order
        } else if (date) {
            key += '\0';
            const std::size_t from = key.size();
            Append_Key_Number(key, *date);
            if (order.Descending) Invert_Key_From(key, from);
        } else {
            key += '\0';
            Append_Value(key, value, order.Descending);
        }
    } else if (order.Keep == KeepRule::Last) {
        // The complement makes a later row's number smaller, so it ranks first.
        Append_Key_Number(key, ~row);
    } else if (order.Keep == KeepRule::Complete) {
        const auto empty = std::count(fields.begin(), fields.end(), std::string_view());
        Append_Key_Number(key, static_cast<std::uint64_t>(empty));
    }
    // Distinct rows get distinct keys, the earlier row first; KeepRule::First needs nothing else.
    Append_Key_Number(key, row);
}

// Takes only flags and their count from the kept row, not its views.
FieldFill::FieldFill(std::span<const std::string_view> kept) : empty_(kept.size()) {
    for (std::size_t f = 0; f < kept.size(); ++f) {
        empty_[f] = kept[f].empty();
        left_ += empty_[f] ? 1 : 0;
    }
}

}  // namespace matchkey
