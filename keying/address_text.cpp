#include "keying/address_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/latin_folding.h"
#include "keying/address_words.h"

namespace matchkey {

namespace {

// What a byte of upper-case text is to the word splitter.
enum class ByteKind : std::uint8_t {
    Parting,      // blanks and the rest: it ends a word
    WordChar,     // letters, digits, bytes beyond ASCII, "-" and "/"
    Stop,         // "."
    Quote,        // ' " `: it goes, the word goes on
    Open,         // "("
    Sign,         // "#" and "&", words of their own
    CommaParting  // , ; and line ends: it ends a word, and the next is after a comma
};

constexpr std::array<ByteKind, 256> ByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
        kinds[c] = alnum || c == '-' || c == '/' ? ByteKind::WordChar : ByteKind::Parting;
    }
    kinds['.'] = ByteKind::Stop;
    kinds['\''] = kinds['"'] = kinds['`'] = ByteKind::Quote;
    kinds['('] = ByteKind::Open;
    kinds['#'] = kinds['&'] = ByteKind::Sign;
    kinds[','] = kinds[';'] = kinds['\n'] = kinds['\r'] = ByteKind::CommaParting;
    return kinds;
}();

// An ASCII byte of a word upper case, and 0 for an ASCII byte that is no
// part of a word: one look-up does both.
constexpr std::array<char, 128> AsciiWordChars = [] {
    std::array<char, 128> chars{};
    for (unsigned c = 1; c < 128; ++c) {
        if (ByteKinds[c] == ByteKind::WordChar)
            chars[c] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    }
    return chars;
}();

bool Is_Alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}
bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// Upper_Case into out, which has room for text.size() bytes: upper case
// takes as many bytes as the text.
void Upper_Case_Into(std::string_view text, char* out) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        } else if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < n) {
            // Two bytes: U+00C0 to U+017F.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            unsigned code = ((c & 0x1Fu) << 6) | (second & 0x3Fu);
            if ((second & 0xC0) != 0x80) {
                out[i] = static_cast<char>(c);
                continue;
            }
            if (code >= 0xE0 && code <= 0xFE && code != 0xF7) {
                code -= 0x20;
            } else if (code >= 0x100 && code <= 0x17F && code != 0x130 && code != 0x131 && code != 0x138 &&
                       code != 0x149 && code != 0x17F) {
                // Pairs, upper case first; from U+0139 to U+0148 and U+0179 on, lower case odd is even.
                const bool shifted = (code >= 0x139 && code <= 0x148) || code >= 0x179;
                if (shifted ? code % 2 == 0 : code % 2 == 1) --code;
            }
            out[i] = static_cast<char>(0xC0 | (code >> 6));
            out[i + 1] = static_cast<char>(0x80 | (code & 0x3F));
            ++i;
        } else {
            out[i] = static_cast<char>(c);
        }
    }
}

bool All_Ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string_view Fold_Accents(std::string_view text, std::string& out) {
    if (All_Ascii(text)) return text;  // the usual: nothing to fold
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // U+00C0 to U+017F, the letters Upper_Case knows, as their nearest letters in capitals.
            const char32_t code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            const std::string_view plain = code >= 0xC0 ? Nearest_Ascii(code) : std::string_view();
            if (!plain.empty()) {
                for (const char p : plain) out += p >= 'a' && p <= 'z' ? static_cast<char>(p - 'a' + 'A') : p;
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string Fold_Accents(std::string_view text) {
    std::string out;
    return std::string(Fold_Accents(text, out));
}

std::string Upper_Case(std::string_view text) {
    std::string out(text.size(), '\0');
    Upper_Case_Into(text, out.data());
    return out;
}

void Split_Words(std::string_view text, std::string& storage, Words& words) {
    words.clear();
    // Upper-casing leaves a byte's kind as it is, and the two bytes of a
    // letter it changes stand in one word: the text is split as it comes,
    // each word's characters written upper case to storage, which is never
    // resized while words point into it.
    // Room past the text, so that a word can be loaded whole from its start.
    if (storage.size() < text.size() + AddressWordPadding) storage.resize(text.size() + AddressWordPadding);
    char* const s = storage.data();
    const std::size_t n = text.size();
    std::size_t w = 0;      // where the next character of a word goes
    std::size_t start = 0;  // where the word being read begins: it is s[start, w)
    bool comma = false;
    int parentheses = 0;
    const auto end_word = [&] {
        // A hyphen or slash at either end is no part of the word.
        std::size_t b = start, e = w;
        while (e > b && (s[e - 1] == '-' || s[e - 1] == '/')) --e;
        while (b < e && (s[b] == '-' || s[b] == '/')) ++b;
        if (b < e) {
            words.push_back({std::string_view(s + b, e - b), comma});
            comma = false;
        }
        start = w;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (parentheses > 0) {
            parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
            continue;
        }
        switch (ByteKinds[c]) {
            case ByteKind::WordChar: {
                // The rest of the word at once.
                for (; i < n; ++i) {
                    const auto b = static_cast<unsigned char>(text[i]);
                    if (b < 0x80) {
                        const char upper = AsciiWordChars[b];
                        if (upper == 0) break;
                        s[w++] = upper;
                    } else if (b >= 0xC3 && b <= 0xC5 && i + 1 < n &&
                               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
                        Upper_Case_Into(text.substr(i, 2), s + w);
                        w += 2;
                        ++i;
                    } else {
                        s[w++] = static_cast<char>(b);
                    }
                }
                --i;
                break;
            }
            case ByteKind::Stop: {
                const bool between = w > start && i + 1 < n && Is_Alnum(static_cast<unsigned char>(text[i + 1])) &&
                                     Is_Alnum(static_cast<unsigned char>(s[w - 1]));
                // 1970.0 and 12.5 stay one word; N.TROY is two.
                if (between && Is_Digit(s[w - 1]) && Is_Digit(text[i + 1])) {
                    s[w++] = '.';
                } else if (between) {
                    end_word();
                }
                break;
            }
            case ByteKind::Quote: break;
            case ByteKind::Open:
                end_word();
                parentheses = 1;
                break;
            case ByteKind::Sign:
                end_word();
                s[w] = static_cast<char>(c);
                words.push_back({std::string_view(s + w, 1), comma});
                comma = false;
                start = ++w;
                break;
            case ByteKind::CommaParting:
                end_word();
                comma = !words.empty();
                break;
            case ByteKind::Parting: end_word(); break;
        }
    }
    end_word();
}

void ReadWords::Read(std::string_view text) {
    Split_Words(text, Storage, List);
    Look_Up_Address_Words(List);
}

}  // namespace matchkey
