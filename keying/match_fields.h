// What the comparison of two records reads: the components of an address
// and of a name, each in a fixed place, so that a record's match value is
// one block of bytes that the batch tool sorts and spills, Python moves
// between processes and every front end compares alike.
//
// Texts are upper case ASCII or UTF-8, zero after their end; one longer
// than its room keeps the whole characters that fit. Every byte not set is
// zero (padding too), so that equal fields are equal bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace matchkey {

// A text in a fixed room of N bytes.
template <std::size_t N>
struct FieldText {
    char Bytes[N] = {};

    void Set(std::string_view text) {
        std::memset(Bytes, 0, N);
        std::size_t n = text.size() < N ? text.size() : N;
        // Cut before a character, never inside one: the text stays UTF-8.
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        std::memcpy(Bytes, text.data(), n);
    }
    std::string_view View() const { return {Bytes, ::strnlen(Bytes, N)}; }
    bool Empty() const { return Bytes[0] == 0; }
    friend bool operator==(const FieldText&, const FieldText&) = default;
};

// What a street is: named (with a house number), a post office box, a
// rural or highway contract route, or none found.
enum class StreetKind : std::uint8_t { None, Street, Box, Route };

struct MatchFields {
    // The address.
    FieldText<20> Street;            // the street's name, standardized (MAIN, 51ST, HWY 9); the route's for a route
    FieldText<8> Unit;               // the unit's identifier (4B, 200, UPPER); empty for none
    FieldText<16> City;              // the city, standardized (ST LOUIS, NEW YORK)
    std::uint32_t House = 0;         // the house number, or the box's; 0 for none
    std::uint32_t Zip = 0;           // the five-digit zip plus one; 0 for none
    std::uint16_t State = 0;         // the state's two letters; 0 for none
    std::uint8_t HouseLetter = 0;    // 12A: 'A'; 0 for none
    std::uint8_t HouseFraction = 0;  // 12 1/2: the fraction's number in the fraction table; 0 for none
    std::uint8_t PreDirection = 0;   // N, S, ...: its number in the direction table; 0 for none
    std::uint8_t PostDirection = 0;
    std::uint8_t Type = 0;      // the street type's number in its table (1 up); 0 for none
    std::uint8_t UnitKind = 0;  // the unit designator's rank (see UnitRank); 0 for none
    StreetKind Kind = StreetKind::None;
    std::uint8_t Rule = 0;  // the MatchRule the value was made for
    std::uint8_t Reserved[2] = {};

    // The name (person and household).
    FieldText<16> Surname;  // upper case, standardized; a compound surname whole (GARCIA LOPEZ)
    FieldText<12> Given;    // the given name, upper case; one letter where only an initial is given
    std::uint16_t GivenGroup =
        0;  // the given name's number among the known given names (keying/nicknames.h); 0 for one unknown
    std::uint8_t Middle = 0;      // the middle initial; 0 for none
    std::uint8_t Generation = 0;  // JR 1, SR 2, II 3, III 4, IV 5 ...; 0 for none

    friend bool operator==(const MatchFields&, const MatchFields&) = default;
};
static_assert(sizeof(MatchFields) % 8 == 0, "a match value is moved as whole 64-bit words");

}  // namespace matchkey
