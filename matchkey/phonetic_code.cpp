#include "matchkey/phonetic_code.h"

#include <array>
#include <cstring>

#include "matchkey/byte_lanes.h"

namespace matchkey {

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

// The lane version reads two characters per step from one table. A byte is
// first one of seven kinds; a step looks up the last class written and the
// kinds of two bytes, and finds the digits they add and the new last class.
enum Kind : unsigned { Uncoded, Class1, Class2, Class3, Class5, LetterL, LetterR };
constexpr unsigned KindBits = 3;
constexpr char Class_Digit(unsigned kind) {
    return "\0"
           "1235"[kind];
}

constexpr std::array<std::uint8_t, 256> Make_Kinds() {
    std::array<std::uint8_t, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        switch (Actions[c]) {
            case '1': kinds[c] = Class1; break;
            case '2': kinds[c] = Class2; break;
            case '3': kinds[c] = Class3; break;
            case '5': kinds[c] = Class5; break;
            case '4': kinds[c] = LetterL; break;
            case '6': kinds[c] = LetterR; break;
            default: kinds[c] = Uncoded; break;
        }
    }
    return kinds;
}
constexpr std::array<std::uint8_t, 256> Kinds = Make_Kinds();

// Entry for (first kind, second kind, last class) at
// first << 2 * KindBits | second << KindBits | last, last being Uncoded or a
// class kind: the digits added (first in the low byte), 8 times their count
// in bits 16-23, and the new last class from bit 24.
constexpr std::array<std::uint32_t, 1u << (3 * KindBits)> Make_Pair_Steps() {
    std::array<std::uint32_t, 1u << (3 * KindBits)> steps{};
    for (unsigned first = 0; first <= LetterR; ++first) {
        for (unsigned second = 0; second <= LetterR; ++second) {
            for (unsigned last = 0; last <= Class5; ++last) {
                std::uint32_t digits = 0;
                unsigned count = 0;
                unsigned now = last;
                for (unsigned kind : {first, second}) {
                    char digit = 0;
                    if (kind == LetterL) {
                        digit = '4';
                    } else if (kind == LetterR) {
                        digit = '6';
                    } else if (kind != Uncoded && kind != now) {
                        digit = Class_Digit(kind);
                        now = kind;
                    }
                    if (digit != 0) digits |= static_cast<std::uint32_t>(digit) << (8 * count++);
                }
                steps[first << (2 * KindBits) | second << KindBits | last] = digits | (8 * count) << 16 | now << 24;
            }
        }
    }
    return steps;
}
constexpr std::array<std::uint32_t, 1u << (3 * KindBits)> PairSteps = Make_Pair_Steps();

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
    // The steps of Phonetic_Code over all eight lanes, two at a time (a zero
    // byte codes nothing). A lane adds at most one digit, so the digits so
    // far fit in the lanes before the two being read.
    std::uint64_t code = 0;
    unsigned shift = 0;  // 8 times the digits so far
    unsigned last = Uncoded;
#pragma GCC unroll 4
    for (unsigned i = 0; i < 8; i += 2) {
        const unsigned first = Kinds[static_cast<unsigned char>(word >> (8 * i))];
        const unsigned second = Kinds[static_cast<unsigned char>(word >> (8 * i + 8))];
        const std::uint32_t step = PairSteps[first << (2 * KindBits) | second << KindBits | last];
        code |= std::uint64_t{step & 0xFFFF} << shift;
        shift += (step >> 16) & 0xFF;
        last = step >> 24;
    }
    const std::uint64_t digits = First_Lanes(shift / 8);
    return (code & digits) | (BlankLanes & ~digits);
}

}  // namespace matchkey
