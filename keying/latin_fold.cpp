/*
 * Replaces two-byte UTF-8 letters by looking up their code point, less 0xC0, in a table of ASCII
 * spellings, in one pass from left to right. Bytes that form no letter of the table are copied one
 * at a time, so a sequence cut off at the end is kept as it is.
 */
#include "keying/latin_fold.h"

#include <algorithm>
#include <array>

namespace matchkey {

namespace {

// clang-format off
constexpr std::array<std::string_view, 0x180 - 0xC0> Ascii = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00C0
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "SS",  // U+00D0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00E0
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "Y",  // U+00F0
    "A", "A", "A", "A", "A", "A", "C", "C", "C", "C", "C", "C", "C", "C", "D", "D",  // U+0100
    "D", "D", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E", "G", "G", "G", "G",  // U+0110
    "G", "G", "G", "G", "H", "H", "H", "H", "I", "I", "I", "I", "I", "I", "I", "I",  // U+0120
    "I", "I", "IJ", "IJ", "J", "J", "K", "K", "K", "L", "L", "L", "L", "L", "L", "L",  // U+0130
    "L", "L", "L", "N", "N", "N", "N", "N", "N", "N", "N", "N", "O", "O", "O", "O",  // U+0140
    "O", "O", "OE", "OE", "R", "R", "R", "R", "R", "R", "S", "S", "S", "S", "S", "S",  // U+0150
    "S", "S", "T", "T", "T", "T", "T", "T", "U", "U", "U", "U", "U", "U", "U", "U",  // U+0160
    "U", "U", "U", "U", "W", "W", "Y", "Y", "Y", "Z", "Z", "Z", "Z", "Z", "Z", "S",  // U+0170
};
// clang-format on

}  // namespace

bool Has_Non_Ascii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative, and without the cast none would pass
    // the test.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string Fold_Latin(std::string_view text) {
    std::string out;
    // Two bytes become at most two letters, so the result never outgrows this.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xC3 && lead <= 0xC5 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // É is C3 89: 3 << 6 | 9 gives 0xC9, and entry 9 of the table is E.
            const unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            // The empty entries, U+00D7 and U+00F7, are the signs × and ÷, which stay as they are.
            if ((next & 0xC0) == 0x80 && code >= 0xC0 && code < 0x180 && !Ascii[code - 0xC0].empty()) {
                out += Ascii[code - 0xC0];
                ++i;
                continue;
            }
        }
        out += static_cast<char>(lead);
    }
    return out;
}

}  // namespace matchkey
