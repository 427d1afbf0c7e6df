/*
 * Turns UTF-8 text into simpler forms through a table of code points and ASCII spellings. Both
 * converters step through the text with Decode_Utf8 and fall back on Nearest_Ascii, but one yields
 * code page 437 bytes and the other lower-cased UTF-8 for comparing.
 */
#include "common/latin_folding.h"

#include <algorithm>

#include "common/cp437.h"

namespace matchkey {

std::string_view Nearest_Ascii(char32_t code_point) {
    const LatinFolding* end = LatinFoldings + LatinFoldingCount;
    // The binary search needs LatinFoldings in ascending CodePoint order; an entry out of place
    // could be missed.
    const LatinFolding* at = std::lower_bound(LatinFoldings, end, code_point,
                                              [](const LatinFolding& f, char32_t cp) { return f.CodePoint < cp; });
    return at != end && at->CodePoint == code_point ? std::string_view(at->Ascii) : std::string_view();
}

std::string Cp437_Nearest(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const int n = Decode_Utf8(utf8.substr(i), cp);
        if (n <= 0) {  // a broken sequence, one "?" for the bytes of it
            out += '?';
            i += n < 0 ? static_cast<std::size_t>(-n) : 1;
            continue;
        }
        i += static_cast<std::size_t>(n);
        const int cp437 = Unicode_To_Cp437(cp);
        // The code page's own character wins over a folding: U+00E9 becomes byte 0x82, not a plain
        // letter.
        if (cp437 >= 0) {
            out += static_cast<char>(cp437);
        } else if (const std::string_view nearest = Nearest_Ascii(cp); !nearest.empty()) {
            out += nearest;
        } else {
            out += '?';
        }
    }
    return out;
}

std::string Search_Folded(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const int n = Decode_Utf8(utf8.substr(i), cp);
        if (n <= 0) {
            // Broken bytes are dropped without a mark, so "a", 0xFF, "b" gives "ab".
            i += n < 0 ? static_cast<std::size_t>(-n) : 1;
            continue;
        }
        const std::string_view bytes = utf8.substr(i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
        const std::string_view nearest = cp < 0x80 ? bytes : Nearest_Ascii(cp);
        if (nearest.empty()) {
            // With no folding, the character keeps its original bytes and case.
            out += bytes;
            continue;
        }
        for (char c : nearest) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

}  // namespace matchkey
