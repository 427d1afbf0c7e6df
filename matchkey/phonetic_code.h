// A short code of letter-class digits, so that words that sound alike get the
// same code. The classes are Soundex's, the rules are not: no leading letter,
// uncoded letters do not break a run, L and R are coded every time, and the
// code is padded with blanks to len characters.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"

#include <string_view>

namespace matchkey {

Text Phonetic_Code(const Text& text, std::int16_t len);
// The same for any text of up to 255 characters, without copying it first.
Text Phonetic_Code(std::string_view text, std::int16_t len);

// Phonetic_Code(word, 8) filled up with blanks to eight characters, for a
// word of at most eight characters given as byte lanes (first character
// lowest, zero bytes after the word), in the same lanes. The keys take their
// codes from here: the same steps, without branching on the letters.
std::uint64_t Phonetic_Code_Lanes(std::uint64_t word);

}  // namespace matchkey
