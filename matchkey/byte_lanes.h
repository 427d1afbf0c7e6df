// Eight text bytes in one 64-bit word, the first byte in the lowest lane, so
// that the word scans test eight characters at a time instead of one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace matchkey {

static_assert(std::endian::native == std::endian::little, "the byte lanes put the first character in the lowest byte");

inline constexpr std::uint64_t LaneOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t LaneHighBits = 0x8080808080808080ULL;
inline constexpr std::uint64_t LaneLowBits = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t BlankLanes = LaneOnes * ' ';

inline std::uint64_t Load_Lanes(const char* p) {
    std::uint64_t lanes;
    std::memcpy(&lanes, p, sizeof lanes);
    return lanes;
}

// The high bit of every lane that holds 0, and no other bit (exact for every
// lane, not only the first zero).
constexpr std::uint64_t Zero_Lanes(std::uint64_t lanes) {
    const std::uint64_t low_set = (lanes & LaneLowBits) + LaneLowBits;
    return ~(low_set | lanes | LaneLowBits);
}

constexpr std::uint64_t Blank_Lanes(std::uint64_t lanes) { return Zero_Lanes(lanes ^ BlankLanes); }

// The number of lanes before the first marked one (8 when none is marked).
constexpr unsigned Lanes_Before(std::uint64_t marked) { return static_cast<unsigned>(std::countr_zero(marked)) >> 3; }

// A mask of the first n lanes, n from 0 to 8.
constexpr std::uint64_t First_Lanes(unsigned n) { return n >= 8 ? ~0ULL : (1ULL << (8 * n)) - 1; }

// The high bit of every lane that holds a digit "0".."9" (each lane on its
// own: no sum carries into the next lane).
constexpr std::uint64_t Digit_Lanes(std::uint64_t lanes) {
    const std::uint64_t low = lanes & LaneLowBits;
    const std::uint64_t from_0 = low + LaneOnes * (0x80 - '0');
    const std::uint64_t beyond_9 = low + LaneOnes * (0x80 - '9' - 1);
    return from_0 & ~beyond_9 & ~lanes & LaneHighBits;
}

// The number of n (1 to 8) digit lanes, the first the most significant.
constexpr std::uint64_t Decimal_Value(std::uint64_t digits, unsigned n) {
    std::uint64_t v = (digits & (LaneOnes * 0x0F)) << (8 * (8 - n));  // leading zeros before
    v = (v * (10 * 256 + 1)) >> 8;                                    // pairs
    v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;      // fours
    return ((v & 0x0000FFFF0000FFFFULL) * (10000 * (1ULL << 32) + 1)) >> 32;
}

}  // namespace matchkey
