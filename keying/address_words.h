// The words address standardization knows: street types, directions, unit
// designators, ordinal numbers, post office box and rural route words, and
// the states. The tables are data (address_words.cpp), looked up here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace matchkey {

enum class UnitRank : std::uint8_t {
    None,       // not a designator that takes an identifier
    Floor,      // FLOOR 14: kept only when there is no other unit
    Building,   // BLDG 5: kept when there is no apartment-like unit
    Apartment,  // APT, SUITE, UNIT, RM and the like: kept first
};

// What a word can be, each with its standard form (empty where it is not).
struct AddressWord {
    std::string_view Suffix;      // a street type: AVENUE -> AVE
    std::string_view Direction;   // NORTH -> N, and N -> N
    std::string_view SpelledOut;  // N -> NORTH: a direction that is the street's name
    std::string_view Unit;        // a unit designator, as the key's unit handling reads it: STE -> SUITE
    UnitRank Rank = UnitRank::None;
    std::string_view Ordinal;  // FIRST -> 1ST
    bool State = false;        // a state's or territory's two-letter code
    bool KeyDrops = false;     // the address key drops the word wherever it stands (ST, AVE, N)
};

// The word's entry; nullptr for a word none of the tables has. Words are
// upper case, without punctuation.
const AddressWord* Find_Address_Word(std::string_view word);
// The same for a word with PaddedWordBytes readable bytes from its start,
// whatever stands after its end: read in two loads, without a branch on its
// length.
inline constexpr std::size_t PaddedWordBytes = 16;
const AddressWord* Find_Padded_Address_Word(std::string_view word);

}  // namespace matchkey
