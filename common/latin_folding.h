// What a Latin letter with an accent, a stroke or a ligature comes nearest to
// in plain ASCII (Ł: L, é: e, œ: oe, ß: ss), and typographic punctuation
// likewise (’: ', –: -): for showing a character on a screen that lacks it,
// and for finding text whatever its accents and case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace matchkey {

struct LatinFolding {
    char32_t CodePoint;
    const char* Ascii;
};
// Sorted by code point (tools/make-latin-folding.py makes the table).
extern const LatinFolding LatinFoldings[];
extern const std::size_t LatinFoldingCount;

// The nearest ASCII text of a code point; empty for ASCII itself and where
// there is none (東, €).
std::string_view Nearest_Ascii(char32_t code_point);

// UTF-8 text as a screen of code page 437 shows it: each character as its
// code page form, else as its nearest ASCII letters, else "?"; a byte that
// is no UTF-8 is "?" too.
std::string Cp437_Nearest(std::string_view utf8);

// UTF-8 text with accents and case set aside, for finding one text in
// another: ASCII letters in lower case, a letter with an accent as its
// nearest ASCII letters (Müller and MULLER alike as "muller"); a character
// without one stays as it is; a byte that is no UTF-8 is dropped.
std::string Search_Folded(std::string_view utf8);

}  // namespace matchkey
