// A set of byte values 0..255, one bit each.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace matchkey {

struct CharSet {
    std::bitset<256> Bits;

    CharSet() = default;
    CharSet(std::initializer_list<unsigned char> members) {
        for (unsigned char c : members) Bits.set(c);
    }

    static CharSet Range(unsigned char first, unsigned char last) {
        CharSet s;
        // The counter is wider than a byte so that a range ending at 255 terminates: an unsigned
        // char would wrap to 0 and never pass last. With first above last the set stays empty.
        for (unsigned c = first; c <= last; ++c) s.Bits.set(c);
        return s;
    }
    static CharSet Of(std::string_view chars) {
        CharSet s;
        // Goes through unsigned char because a plain char above 127 may be negative and would turn
        // into a huge bit index.
        for (char c : chars) s.Bits.set(static_cast<unsigned char>(c));
        return s;
    }

    bool Contains(unsigned char c) const { return Bits[c]; }
    bool Contains(char c) const { return Bits[static_cast<unsigned char>(c)]; }
    void Include(unsigned char c) { Bits.set(c); }
    bool Empty() const { return Bits.none(); }

    bool operator==(const CharSet&) const = default;
};

}  // namespace matchkey
