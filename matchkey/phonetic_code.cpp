#include "matchkey/phonetic_code.h"

namespace {

// The class digit a letter sets as the current class; 0 for letters that leave
// it alone. L and R are handled before this table is asked.
constexpr char Class_Of(char c) {
    switch (c) {
        case 'B': case 'F': case 'P': case 'V':
            return '1';
        case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
            return '2';
        case 'D': case 'T':
            return '3';
        case 'M': case 'N':
            return '5';
        default:
            return 0;
    }
}

}  // namespace

Text Phonetic_Code(const Text& text, std::int16_t len) {
    Text code;
    char current = 'Z';  // no class yet
    char last = 'Z';
    for (char c : text.View()) {
        if (c == 'L') code.Append('4');
        if (c == 'R') code.Append('6');
        if (const char cls = Class_Of(c)) current = cls;
        if (current != last) {
            code.Append(current);
            last = current;
        }
    }
    code.Append("     ");
    if (len < 0) len = 0;
    if (len < code.Length) code.Length = static_cast<std::uint8_t>(len);
    return code;
}
