// For utf8_reference_test.py: reads byte strings, one a line in hexadecimal,
// and writes for each what the UTF-8 functions make of it, one line each:
// Is_Utf8 (0 or 1), the code points Decode_Utf8 reads in hexadecimal (FFFD
// for each broken sequence, "-" for none), and the code page 437 text of
// Utf8_To_Cp437 in hexadecimal ("-" for none).
#include <cstdio>
#include <iostream>
#include <string>

#include "common/cp437.h"

using namespace matchkey;

namespace {

int Hex_Digit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex.empty() ? "-" : hex;
}

// The code points of text as Decode_Utf8 reads them one after another.
std::string Code_Points(std::string_view text) {
    std::string points;
    char number[16];
    while (!text.empty()) {
        char32_t cp = 0;
        const int n = Decode_Utf8(text, cp);
        std::snprintf(number, sizeof number, "%s%X", points.empty() ? "" : ".",
                      static_cast<unsigned>(n > 0 ? cp : 0xFFFD));
        points += number;
        text.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : n < 0 ? static_cast<std::size_t>(-n) : text.size());
    }
    return points.empty() ? "-" : points;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string text;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
            text += static_cast<char>(Hex_Digit(line[i]) * 16 + Hex_Digit(line[i + 1]));
        }
        std::string cp437(text.size(), '\0');
        cp437.resize(Utf8_To_Cp437(text, cp437.data(), cp437.size()));
        std::cout << (Is_Utf8(text) ? 1 : 0) << ' ' << Code_Points(text) << ' ' << Hex(cp437) << '\n';
    }
    return std::cout.good() ? 0 : 1;
}
