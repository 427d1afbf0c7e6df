// Text as addresses are read: words, upper case (letters beyond ASCII too),
// without the punctuation lists scatter through them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace matchkey {

struct AddressWord;

struct AddressWordText {
    std::string_view Text;              // in the storage of the words it was read into, or a form of the lists
    bool AfterComma = false;            // a comma or semicolon stood before it
    const AddressWord* Word = nullptr;  // what the word lists say of it, where the reader looked it up
};
using Words = std::vector<AddressWordText>;

// Splits UTF-8 text into words: blanks, tabs, line ends, commas and
// semicolons part them; letters are upper case; apostrophes and quotes go;
// a full stop between two letters or digits parts them (N.TROY), elsewhere
// it goes (ST., P.O.); "#" is a word of its own; what stands in
// parentheses goes; "-" and "/" stay inside a word (8938-40, 1/2, C/O).
// The words' texts are written to storage, whose earlier text goes, and
// the words replace those in words: both keep their room from one text to
// the next, so that reading many texts takes no allocation a word. Each
// word's text has AddressWordPadding readable bytes from its start.
void Split_Words(std::string_view text, std::string& storage, Words& words);

// The words of a text with their texts' storage, looked up in the word lists.
struct ReadWords {
    std::string Storage;
    Words List;
    // Reads text in place of the words held.
    void Read(std::string_view text);
};

// Upper-case UTF-8 text with each letter of U+00C0 to U+017F as its nearest
// plain letters in capitals (common/latin_folding.h: Ñ as N, Æ as AE), as
// texts are compared.
std::string Fold_Accents(std::string_view text);
// The same as a view: of text itself where it is all ASCII (nothing to
// fold), else of out, which then holds the folded text.
std::string_view Fold_Accents(std::string_view text, std::string& out);

// UTF-8 text upper case: ASCII and the Latin letters of U+00E0 to U+017F;
// other bytes as they are.
std::string Upper_Case(std::string_view text);

}  // namespace matchkey
