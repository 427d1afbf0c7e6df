// Code page 437, the screen's character set, and its Unicode counterparts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace matchkey {

extern const char32_t Cp437ToUnicode[256];

// The code page 437 character for a code point: ASCII as itself, others from
// 128-255 where the code page has them; -1 where it has none.
int Unicode_To_Cp437(char32_t code_point);

void Append_Utf8(std::string& out, char32_t code_point);
// The same at out, which has room for 4 bytes; returns the end of what was written.
char* Encode_Utf8(char* out, char32_t code_point);

// The UTF-8 sequence at the start of s: its length in bytes, with its code
// point in cp; 0 when s ends before the sequence does; -N when its first N
// bytes (1 to 3) are a maximal ill-formed subpart: a byte that begins no
// well-formed sequence, or the start of one that the next byte does not go
// on with. Well-formed is the Unicode standard's table of sequences: no
// overlong form, no surrogate, nothing above U+10FFFF. Such a subpart is
// one character replaced, as Python's decode with errors="replace" has it.
int Decode_Utf8(std::string_view s, char32_t& cp);

// Whether s is UTF-8 throughout, as Decode_Utf8 reads it: false when a byte
// would be keyed as "?" for being no part of a well-formed sequence (a
// Latin-1 or Windows-1252 export, an overlong form, say). ASCII is checked
// sixteen bytes at a time.
bool Is_Utf8(std::string_view s);

// Copy_Ascii of sizeof(Word) to 2 * sizeof(Word) bytes: two words, the
// second overlapping the first.
template <typename Word>
inline bool Copy_Ascii_Two_Words(const char* s, std::size_t size, char* out) {
    Word first, last;
    std::memcpy(&first, s, sizeof(Word));
    std::memcpy(&last, s + size - sizeof(Word), sizeof(Word));
    if (((first | last) & static_cast<Word>(0x8080808080808080u)) != 0) return false;
    std::memcpy(out, &first, sizeof(Word));
    std::memcpy(out + size - sizeof(Word), &last, sizeof(Word));
    return true;
}

// Copies size bytes from s to out when none is above 0x7F (ASCII, the same
// bytes in UTF-8 and in code page 437); false, with out untouched, when not.
// Inline: it is most of the work for most fields, in a word at a time (the
// last one overlapping the ones before).
inline bool Copy_Ascii(const char* s, std::size_t size, char* out) {
    if (size >= 8 && size <= 16) return Copy_Ascii_Two_Words<std::uint64_t>(s, size, out);  // most fields, no loop
    if (size > 16) {
        std::uint64_t any = 0, word;
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(&word, s + i, 8);
            any |= word;
        }
        std::memcpy(&word, s + size - 8, 8);
        if (((any | word) & 0x8080808080808080u) != 0) return false;
        for (std::size_t i = 0; i + 8 < size; i += 8) std::memcpy(out + i, s + i, 8);
        std::memcpy(out + size - 8, &word, 8);
        return true;
    }
    if (size >= 4) return Copy_Ascii_Two_Words<std::uint32_t>(s, size, out);
    if (size == 0) return true;
    // One to three bytes: the first, the middle and the last cover them.
    const char first = s[0], middle = s[size / 2], last = s[size - 1];
    if (((static_cast<unsigned char>(first) | static_cast<unsigned char>(middle) | static_cast<unsigned char>(last)) &
         0x80) != 0) {
        return false;
    }
    out[0] = first;
    out[size / 2] = middle;
    out[size - 1] = last;
    return true;
}

// UTF-8 text as code page 437 characters into out, at most max of them;
// characters the code page lacks, and each maximal run of bytes that are no
// UTF-8 (see Decode_Utf8), become "?".
// Returns how many were written.
std::size_t Utf8_To_Cp437_Each(std::string_view utf8, char* out, std::size_t max);  // a character at a time
inline std::size_t Utf8_To_Cp437(std::string_view utf8, char* out, std::size_t max) {
    if (utf8.size() <= max && Copy_Ascii(utf8.data(), utf8.size(), out)) return utf8.size();  // most fields of any list
    return Utf8_To_Cp437_Each(utf8, out, max);
}

}  // namespace matchkey
