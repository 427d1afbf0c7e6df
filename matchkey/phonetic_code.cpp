#include "matchkey/phonetic_code.h"

#include <array>
#include <cstring>

#include "matchkey/byte_lanes.h"

namespace {

// What each byte does: a class digit it makes current ('1', '2', '3', '5'),
// a digit it appends at once ('4' for L, '6' for R), or nothing (0).
constexpr std::array<char, 256> Make_Actions() {
    std::array<char, 256> actions{};
    for (unsigned char c : {'B', 'F', 'P', 'V'}) actions[c] = '1';
    for (unsigned char c : {'C', 'G', 'J', 'K', 'Q', 'S', 'X', 'Z'}) actions[c] = '2';
    for (unsigned char c : {'D', 'T'}) actions[c] = '3';
    for (unsigned char c : {'M', 'N'}) actions[c] = '5';
    actions['L'] = '4';
    actions['R'] = '6';
    return actions;
}
constexpr std::array<char, 256> Actions = Make_Actions();

// The same, split: the digit a byte appends at once, and the class it makes current.
constexpr std::array<std::uint8_t, 256> Make_Appends() {
    std::array<std::uint8_t, 256> appends{};
    for (unsigned c = 0; c < 256; ++c) {
        if (Actions[c] == '4' || Actions[c] == '6') appends[c] = static_cast<std::uint8_t>(Actions[c]);
    }
    return appends;
}
constexpr std::array<std::uint8_t, 256> Make_Classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        if (Actions[c] != '4' && Actions[c] != '6') classes[c] = static_cast<std::uint8_t>(Actions[c]);
    }
    return classes;
}
// All ones for the bytes that leave the current class alone, zero for the
// others: a mask read from a table, where a mask computed from the class
// would let the compiler branch on it.
constexpr std::array<std::uint64_t, 256> Make_Class_Keeps() {
    std::array<std::uint64_t, 256> keeps{};
    for (unsigned c = 0; c < 256; ++c) keeps[c] = Make_Classes()[c] == 0 ? ~0ULL : 0;
    return keeps;
}
constexpr std::array<std::uint8_t, 256> Appends = Make_Appends();
constexpr std::array<std::uint8_t, 256> Classes = Make_Classes();
constexpr std::array<std::uint64_t, 256> ClassKeeps = Make_Class_Keeps();

}  // namespace

Text Phonetic_Code(const Text& text, std::int16_t len) { return Phonetic_Code(text.View(), len); }

Text Phonetic_Code(std::string_view text, std::int16_t len) {
    if (text.size() > Text::Capacity) text = text.substr(0, Text::Capacity);
    Text code;
    std::size_t n = 0;
    char current = 'Z';  // no class yet
    char last = 'Z';
    // Each character appends at most one digit: L and R leave the class alone,
    // so current equals last at the start of every step.
    for (char c : text) {
        const char action = Actions[static_cast<unsigned char>(c)];
        if (action == '4' || action == '6') {
            code.Chars[n++] = action;
        } else if (action != 0) {
            current = action;
        }
        if (current != last) {
            code.Chars[n++] = current;
            last = current;
        }
    }
    if (n + 5 <= Text::Capacity) {
        std::memcpy(code.Chars + n, "     ", 5);
        n += 5;
    } else {
        while (n < Text::Capacity) code.Chars[n++] = ' ';
    }
    const std::size_t kept = len < 0 ? 0 : static_cast<std::size_t>(len);
    code.Length = static_cast<std::uint8_t>(kept < n ? kept : n);
    return code;
}

std::uint64_t Phonetic_Code_Lanes(std::uint64_t word) {
    // The steps of Phonetic_Code over all eight lanes (a zero byte codes
    // nothing). Each lane adds at most one digit, so the n digits so far fit
    // in the lanes before lane n; a digit not added is a zero ORed in. The
    // choices are masks, so that no step branches on a letter.
    std::uint64_t code = 0;
    std::uint64_t n = 0;
    std::uint64_t last = 0;  // no class yet
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        const auto c = static_cast<unsigned char>(word >> (8 * i));
        const std::uint64_t append = Appends[c];
        code |= append << (8 * n);
        n += static_cast<std::uint64_t>(append != 0);
        const std::uint64_t cls = Classes[c];
        const std::uint64_t current = (last & ClassKeeps[c]) | cls;
        const std::uint64_t fresh = static_cast<std::uint64_t>(current != last);
        // n reaches 8 only when the last lane appended, and then fresh is 0.
        code |= (current & (0 - fresh)) << ((8 * n) & 63);
        n += fresh;
        last = current;
    }
    const std::uint64_t digits = First_Lanes(static_cast<unsigned>(n));
    return (code & digits) | (BlankLanes & ~digits);
}
