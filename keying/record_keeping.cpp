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
    key += n ? '\0' : '\1';
    const std::size_t value_from = key.size();
    if (!n) {
        Append_Key_Text(key, value);
    } else if (n->whole.empty() && n->fraction.empty()) {
        key += '\1';
    } else {
        key += n->negative ? '\0' : '\2';
        const std::size_t from = key.size();
        Append_Key_Number(key, n->whole.size());
        key.append(n->whole);
        key.append(n->fraction);
        key += '\0';
        if (n->negative) Invert_Key_From(key, from);
    }
    if (descending) Invert_Key_From(key, value_from);
}

}  // namespace

std::optional<KeepRule> Keep_Rule_Named(std::string_view name) {
    if (name == "first") return KeepRule::First;
    if (name == "last") return KeepRule::Last;
    if (name == "complete") return KeepRule::Complete;
    return std::nullopt;
}

void Append_Rank(std::string& key, const KeepOrder& order, std::uint64_t row,
                 std::span<const std::string_view> fields) {
    if (order.PreferColumn >= 0) {
        const auto column = static_cast<std::size_t>(order.PreferColumn);
        const std::string_view value = column < fields.size() ? fields[column] : std::string_view();
        if (value.empty()) {
            key += '\1';  // last in either order
        } else {
            key += '\0';
            Append_Value(key, value, order.Descending);
        }
    } else if (order.Keep == KeepRule::Last) {
        Append_Key_Number(key, ~row);
    } else if (order.Keep == KeepRule::Complete) {
        const auto empty = std::count(fields.begin(), fields.end(), std::string_view());
        Append_Key_Number(key, static_cast<std::uint64_t>(empty));
    }
    Append_Key_Number(key, row);
}

FieldFill::FieldFill(std::span<const std::string_view> kept) : empty_(kept.size()) {
    for (std::size_t f = 0; f < kept.size(); ++f) {
        empty_[f] = kept[f].empty();
        left_ += empty_[f] ? 1 : 0;
    }
}

}  // namespace matchkey
