#include "keying/address_text.h"

#include "common/latin_folding.h"

namespace matchkey {

namespace {

bool Is_Alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

}  // namespace

std::string Fold_Accents(std::string_view text) {
    std::string out;
    out.reserve(text.size());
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

std::string Upper_Case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < text.size()) {
            // Two bytes: U+00C0 to U+017F.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            unsigned code = ((c & 0x1Fu) << 6) | (second & 0x3Fu);
            if ((second & 0xC0) != 0x80) {
                out += static_cast<char>(c);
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
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Words Split_Words(std::string_view text) {
    const std::string upper = Upper_Case(text);
    Words words;
    std::string word;
    bool comma = false;
    int parentheses = 0;
    const auto end_word = [&] {
        // A hyphen or slash at either end is no part of the word.
        while (!word.empty() && (word.back() == '-' || word.back() == '/')) word.pop_back();
        std::size_t lead = 0;
        while (lead < word.size() && (word[lead] == '-' || word[lead] == '/')) ++lead;
        word.erase(0, lead);
        if (!word.empty()) {
            words.push_back({word, comma});
            comma = false;
        }
        word.clear();
    };
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto c = static_cast<unsigned char>(upper[i]);
        if (parentheses > 0) {
            parentheses += c == '(' ? 1 : c == ')' ? -1 : 0;
            continue;
        }
        if (Is_Alnum(c) || c == '-' || c == '/') {
            std::size_t run = i + 1;  // the rest of the word at once
            while (run < upper.size() &&
                   (Is_Alnum(static_cast<unsigned char>(upper[run])) || upper[run] == '-' || upper[run] == '/'))
                ++run;
            word.append(upper, i, run - i);
            i = run - 1;
        } else if (c == '.') {
            const bool between = !word.empty() && i + 1 < upper.size() &&
                                 Is_Alnum(static_cast<unsigned char>(upper[i + 1])) &&
                                 Is_Alnum(static_cast<unsigned char>(word.back()));
            // 1970.0 and 12.5 stay one word; N.TROY is two.
            const bool digits =
                between && word.back() >= '0' && word.back() <= '9' && upper[i + 1] >= '0' && upper[i + 1] <= '9';
            if (digits) {
                word += '.';
            } else if (between) {
                end_word();
            }
        } else if (c == '\'' || c == '"' || c == '`') {
            continue;
        } else if (c == '(') {
            end_word();
            parentheses = 1;
        } else if (c == '#') {
            end_word();
            words.push_back({"#", comma});
            comma = false;
        } else if (c == '&') {
            end_word();
            words.push_back({"&", comma});
            comma = false;
        } else {
            end_word();
            if (c == ',' || c == ';' || c == '\n' || c == '\r') comma = !words.empty();
        }
    }
    end_word();
    return words;
}

}  // namespace matchkey
