// The 13-character address match key, and the four parts it is built from.
//
// Key layout (positions from 1):
//   1      the character whose code is the length of ZipPart
//   2-5    characters 1-4 of ZipPart. Where ZipPart holds fewer than four
//          characters (an empty zip, or one of one to three digits) the
//          missing positions are blanks, whatever an earlier call left there.
//   6-10   positions 1-5 of StreetPart
//   11     position 5 of StreetPart
//   12     position 4 of StreetPart
//   13     the character whose code is AptSum
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "common/char_set.h"
#include "matchkey/word_table.h"

namespace matchkey {

inline constexpr int AddressKeyLength = 13;
using AddressKey = BoundedString<AddressKeyLength>;

struct AddressRecord {
    BoundedString<40> Line1;
    BoundedString<40> Line2;
    BoundedString<15> City;
    BoundedString<2> State;
    BoundedString<5> Zip;
};

// The four parts an address key is built from.
struct AddressKeyPartsState {
    BoundedString<5> ZipPart;     // the zip when all digits, else four blanks
    BoundedString<5> StreetPart;  // "BOX", "RR" or the street code
    std::int16_t HouseNumber = 0;
    std::uint8_t AptSum = 0;
};
// The parts of the last key Match_Address(record) computed; they stay until
// its next call. Per thread, so that threads keying at once never share it.
extern thread_local constinit AddressKeyPartsState AddressKeyParts;

inline constexpr int StreetWordCount = 107;
inline constexpr int UnitDesignatorCount = 8;
extern const Word StreetWords[StreetWordCount];
extern const Word UnitDesignators[UnitDesignatorCount];
extern const CharSet DigitSet;

// The record is read only, as if passed by value. The parts go to
// AddressKeyParts.
AddressKey Match_Address(const AddressRecord& record);
// The same with the parts written to the caller's parts instead, every
// position as Match_Address writes AddressKeyParts's (ZipPart's characters
// past its length keep what they held): no state but the word table's
// storage, taken and given back, is touched.
AddressKey Match_Address(const AddressRecord& record, AddressKeyPartsState& parts);

// The parts Match_Address takes from the lines (StreetPart, HouseNumber and
// AptSum; ZipPart is left as it is), for lines already upper case and
// without punctuation: line 1 at s, a blank, line 2, each of at most
// AddressLineCapacity characters, in storage of AddressLinesRoom bytes.
inline constexpr std::size_t AddressLineCapacity = 40;
inline constexpr std::size_t AddressLinesRoom = 2 * AddressLineCapacity + 1 + ScanPadding;
void Match_Address_Lines(char* s, std::size_t l1_length, std::size_t l2_length, AddressKeyPartsState& parts);

// These take any text (a Text, a Word or a view of either).
bool All_Digits(std::string_view text);
bool Mostly_Digits(std::string_view text);
std::int16_t Digit_Value(std::string_view text);
Text Code_Street_Word(std::string_view word);
void Remove_Street_Words();
void Take_Apartment();
AddressKey Build_Address_Key();
AddressKey Build_Address_Key(const AddressKeyPartsState& parts);

}  // namespace matchkey
