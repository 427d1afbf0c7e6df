#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace matchkey {

// Unicode code point of every code page 437 character as the screen shows it:
// 0 as a blank, 1-31 and 127 as their graphic symbols.
const char32_t Cp437ToUnicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {

// Code points of the characters 128-255, sorted, for the reverse look-up.
const auto ReverseTable = [] {
    std::array<std::pair<char32_t, unsigned char>, 128> table{};
    // The code point comes first in the pair because pairs compare by their first member, which is
    // what the sort and the search rely on. Character 130 becomes {0x00E9, 130}.
    for (unsigned c = 128; c < 256; ++c) table[c - 128] = {Cp437ToUnicode[c], static_cast<unsigned char>(c)};
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

int Unicode_To_Cp437(char32_t code_point) {
    if (code_point < 128) return static_cast<int>(code_point);
    // Paired with 0, the key sorts no later than the entry of its own code point, so the search
    // lands on that entry if there is one. U+00E9 finds 130; U+263A, the symbol of character 1, is
    // outside the table and gives -1.
    const auto it =
        std::lower_bound(ReverseTable.begin(), ReverseTable.end(), std::pair<char32_t, unsigned char>{code_point, 0});
    if (it != ReverseTable.end() && it->first == code_point) return it->second;
    return -1;
}

void Append_Utf8(std::string& out, char32_t code_point) {
    char bytes[4];
    // Encode_Utf8 returns the end of what it wrote, so the difference is the length, at most the
    // four bytes reserved.
    out.append(bytes, static_cast<std::size_t>(Encode_Utf8(bytes, code_point) - bytes));
}

// The lead byte holds the length mark and the highest bits; each byte after it holds six more
// under the mark 0x80. U+00E9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
char* Encode_Utf8(char* out, char32_t code_point) {
    if (code_point < 0x80) {
        *out++ = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code_point >> 6));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code_point >> 12));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code_point >> 18));
        *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

namespace {

// The length of the sequence a lead byte above 0x7F begins; 0 for a byte no
// sequence begins with (C0 and C1 begin only overlong forms, F5 and above
// only code points beyond U+10FFFF).
int Utf8_Sequence_Length(unsigned lead) {
    // Continuation bytes, 0x80 to 0xBF, also give 0, so a stray one is refused as a start.
    return (lead >= 0xC2 && lead <= 0xDF)   ? 2
           : (lead >= 0xE0 && lead <= 0xEF) ? 3
           : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                            : 0;
}

// The bytes that may follow a lead byte in a well-formed sequence: any
// continuation byte, but after E0 and F0 none that makes an overlong form,
// after ED none that makes a surrogate, after F4 none beyond U+10FFFF. Every
// later byte is any continuation byte.
struct ByteRange {
    unsigned char Low = 0x80, High = 0xBF;
};
ByteRange Second_Byte(unsigned lead) {
    switch (lead) {
        case 0xE0: return {0xA0, 0xBF};
        case 0xED: return {0x80, 0x9F};
        case 0xF0: return {0x90, 0xBF};
        case 0xF4: return {0x80, 0x8F};
        default: return {};
    }
}

}  // namespace

int Decode_Utf8(std::string_view s, char32_t& cp) {
    if (s.empty()) return 0;
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    const int n = Utf8_Sequence_Length(lead);
    if (n == 0) return -1;
    cp = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    ByteRange next = Second_Byte(lead);
    for (int k = 1; k < n; ++k) {
        if (static_cast<std::size_t>(k) >= s.size()) return 0;
        const auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(k)]);
        if (c < next.Low || c > next.High) return -k;  // the bytes before c are all that go together
        next = ByteRange{};
        cp = (cp << 6) | (c & 0x3F);
    }
    return n;
}

bool Is_Utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
        if (end - p >= 16) {  // the usual ASCII, sixteen bytes at a time
            std::uint64_t two[2];
            std::memcpy(two, p, 16);
            if (((two[0] | two[1]) & 0x8080808080808080u) == 0) {
                p += 16;
                continue;
            }
        }
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t high = word & 0x8080808080808080u;
            if (high == 0) {
                p += 8;
                continue;
            }
            // On to the word's first byte above 0x7F.
            if constexpr (std::endian::native == std::endian::little) {
                p += std::countr_zero(high) / 8;
            } else {
                while (*p < 0x80) ++p;
            }
        } else if (*p < 0x80) {
            ++p;
            continue;
        }
        // The sequences Decode_Utf8 takes, without making their code points.
        const std::ptrdiff_t n = Utf8_Sequence_Length(*p);
        if (n == 0 || end - p < n) return false;
        const ByteRange second = Second_Byte(*p);
        if (p[1] < second.Low || p[1] > second.High) return false;
        for (std::ptrdiff_t k = 2; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += n;
    }
    return true;
}

std::size_t Utf8_To_Cp437_Each(std::string_view utf8, char* out, std::size_t max) {
    std::size_t written = 0;
    std::size_t i = 0;
    // ASCII is itself in both: a leading run of it is copied eight bytes at a time.
    const std::size_t ascii_end = std::min(utf8.size(), max);
    while (i + 8 <= ascii_end) {
        std::uint64_t word;
        std::memcpy(&word, utf8.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) break;
        std::memcpy(out + written, &word, 8);
        i += 8;
        written += 8;
    }
    while (i < utf8.size() && written < max) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {  // ASCII, most of any list, as itself
            out[written++] = utf8[i++];
            continue;
        }
        char32_t cp = 0;
        const int n = Decode_Utf8(utf8.substr(i), cp);
        const int cp437 = n > 0 ? Unicode_To_Cp437(cp) : -1;
        out[written++] = cp437 >= 0 ? static_cast<char>(cp437) : '?';
        // A broken sequence is one "?" however many of its bytes there are (a sequence the text
        // ends within, all that is left of it).
        i += n > 0 ? static_cast<std::size_t>(n) : n < 0 ? static_cast<std::size_t>(-n) : utf8.size() - i;
    }
    return written;
}

}  // namespace matchkey
