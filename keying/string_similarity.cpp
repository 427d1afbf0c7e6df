/*
 * Scores two texts by Jaro-Winkler: marks bytes that match within a window, counts those out of
 * order, then raises the score for a shared beginning.
 */
#include "keying/string_similarity.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace matchkey {

double Jaro_Winkler(std::string_view a, std::string_view b) {
    if (a == b) return a.empty() ? 0.0 : 1.0;
    if (a.empty() || b.empty()) return 0.0;
    // The texts compared are fields of a fixed room; longer ones are cut.
    constexpr std::size_t Room = 64;
    a = a.substr(0, Room);
    b = b.substr(0, Room);
    // The shorter text drives the matching, so the window comes from the longer one.
    if (a.size() > b.size()) std::swap(a, b);
    // The test keeps the unsigned subtraction from wrapping when b holds one byte.
    const std::size_t window = b.size() / 2 > 0 ? b.size() / 2 - 1 : 0;
    std::array<bool, Room> a_matched{}, b_matched{};
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t from = i > window ? i - window : 0, to = std::min(b.size(), i + window + 1);
        for (std::size_t j = from; j < to; ++j) {
            // Each byte of b is matched once, so repeated letters don't count twice.
            if (b_matched[j] || a[i] != b[j]) continue;
            a_matched[i] = b_matched[j] = true;
            ++matches;
            break;
        }
    }
    if (matches == 0) return 0.0;
    // Matched bytes out of order, counted in pairs.
    std::size_t out_of_order = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++out_of_order;
        ++j;
    }
    const double m = static_cast<double>(matches);
    // MARTHA and MARHTA: 6 matches, 2 out of order, (1 + 1 + 5/6) / 3 = 0.944; three shared first
    // bytes raise it to 0.961.
    const double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
                         (m - static_cast<double>(out_of_order / 2)) / m) /
                        3.0;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && a[prefix] == b[prefix]) ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

}  // namespace matchkey
