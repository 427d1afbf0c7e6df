#include "matchkey/phonetic_code.h"

#include <array>
#include <cstring>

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
