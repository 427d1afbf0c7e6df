/*
 * Turns an encoding's name into its enumerator and rewrites single-byte text as UTF-8 inside the
 * caller's own string. The rewrite goes over the same bytes twice: once to add up the growth, once
 * to fill the enlarged string from its end. Both passes map bytes through Code_Point, and the
 * thresholds of Utf8_Length must match the branches of the second pass, or the text would end up
 * misplaced.
 */
#include "apps/matchkey/input_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined stand for
// the C1 controls of the same numbers, as in Latin-1.
// clang-format off
constexpr std::array<std::uint16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// clang-format on

std::uint16_t Code_Point(unsigned char byte, InputEncoding encoding) {
    if (encoding == InputEncoding::Cp1252 && byte >= 0x80 && byte < 0xA0) return Cp1252High[byte - 0x80];
    return byte;
}

std::size_t Utf8_Length(std::uint16_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }

}  // namespace

std::optional<InputEncoding> Input_Encoding_Named(std::string_view name) {
    // Dashes and underscores are dropped and ASCII capitals lowered before comparing, so
    // "ISO-8859-1" is looked up as "iso88591".
    std::string folded;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (folded == "utf8") return InputEncoding::Utf8;
    if (folded == "latin1" || folded == "iso88591" || folded == "l1") return InputEncoding::Latin1;
    if (folded == "cp1252" || folded == "windows1252" || folded == "win1252") return InputEncoding::Cp1252;
    return std::nullopt;
}

void Convert_To_Utf8(std::string& text, std::size_t from, InputEncoding encoding) {
    if (encoding == InputEncoding::Utf8) return;
    std::size_t grown = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        grown += Utf8_Length(Code_Point(static_cast<unsigned char>(text[i]), encoding)) - 1;
    }
    // Pure ASCII needs no change, so the string is not resized.
    if (grown == 0) return;
    // From the end back, so that each byte is read before it is written over.
    std::size_t in = text.size(), out = text.size() + grown;
    text.resize(out);
    // Here out - in is the growth still to come, so both reach from together. "Caf\xE9" grows from
    // 4 bytes to 5: 0xE9 puts 0xA9 at index 4 and 0xC3 at 3.
    while (in > from) {
        const std::uint16_t cp = Code_Point(static_cast<unsigned char>(text[--in]), encoding);
        if (cp < 0x80) {
            text[--out] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            text[--out] = static_cast<char>(0x80 | (cp & 0x3F));
            text[--out] = static_cast<char>(0xC0 | (cp >> 6));
        } else {
            text[--out] = static_cast<char>(0x80 | (cp & 0x3F));
            text[--out] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text[--out] = static_cast<char>(0xE0 | (cp >> 12));
        }
    }
}
