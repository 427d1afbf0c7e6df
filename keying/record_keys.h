// Keys for real-world records: the one step from UTF-8 fields, as lists,
// data frames and databases hold them, to the match keys and the text every
// front end shows. The batch tool, the Python package and the PostgreSQL
// extension all key records through here and nowhere else, so that they give
// byte-identical keys for the same text.
//
// Fields are UTF-8. Each character is keyed as its code page 437 form, the
// character set the form programs key; a character the code page lacks, and a
// byte that is not part of valid UTF-8, is keyed as "?". Fields are then cut
// to what the address form takes (in characters; the capacities below):
// line1 and line2 39, city 15, state 2, zip 5, and a name to 255. So a key
// equals the one addrkey shows for the same typing. An empty field and a
// missing one key alike.
//
// The functions keep no state between calls but per-thread storage of their
// own (never the form programs' AddressKeyParts), so any number of threads
// may key at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp437.h"

namespace matchkey {

// The one source of these figures: the form programs' fields, the keying
// here and the front ends' texts are made from them. The address record holds
// 40 characters a line, one more than the form lets an operator type.
inline constexpr std::size_t Line1Capacity = 39;
inline constexpr std::size_t Line2Capacity = 39;
inline constexpr std::size_t CityCapacity = 15;
inline constexpr std::size_t StateCapacity = 2;
inline constexpr std::size_t ZipCapacity = 5;
inline constexpr std::size_t NameCapacity = 255;

inline constexpr std::size_t AddressKeyBytes = 13;
inline constexpr std::size_t NameKeyBytes = 11;

// An address as UTF-8 text; a field left empty is keyed as empty.
struct AddressFields {
    std::string_view Line1;
    std::string_view Line2;
    std::string_view City;
    std::string_view State;
    std::string_view Zip;
};

// An address key and the parts it was built from, as front ends show them.
// Reusing one result for many records reuses its storage.
struct AddressKeyResult {
    std::array<std::uint8_t, AddressKeyBytes> Key{};
    std::string ZipPart;     // UTF-8: the zip when all digits, else four blanks
    std::string StreetPart;  // UTF-8: "BOX", "RR" or the street code
    int HouseNumber = 0;
    int AptSum = 0;
};

struct NameKeyResult {
    std::array<std::uint8_t, NameKeyBytes> Key{};
};

void Key_Address(const AddressFields& fields, AddressKeyResult& result);
void Key_Name(std::string_view name, NameKeyResult& result);

// UTF-8 text as the text screen shows it: each character as its code page
// 437 form, "?" for one the code page lacks and for bytes that are no UTF-8.
std::string Cp437_Text(std::string_view utf8);

// Key bytes as lowercase hexadecimal, two digits a byte.
void Append_Key_Hex(std::string& out, const std::uint8_t* key, std::size_t length);

// For writers that put the key columns straight into their own buffer (the
// batch tool): the same key and parts as AddressKeyResult, in per-thread
// storage of this function's, the parts as code page 437 text. They hold
// until the next call of Key_Address on the same thread: matching the
// address (keying/match_values.h) and Match_Address leave them as they are.
struct AddressKeyView {
    const std::uint8_t* Key = nullptr;  // AddressKeyBytes bytes
    std::string_view ZipPart;           // code page 437, at most AddressPartCapacity characters
    std::string_view StreetPart;        // code page 437, at most AddressPartCapacity characters
    int HouseNumber = 0;
    int AptSum = 0;
};
inline constexpr std::size_t AddressPartCapacity = 5;
void Key_Address(const AddressFields& fields, AddressKeyView& result);

// The most UTF-8 bytes one code page 437 character becomes.
inline constexpr std::size_t MaxUtf8PerCp437 = 3;

// Code page 437 text as UTF-8 at out, which has room for MaxUtf8PerCp437
// bytes a character; returns the end of what was written. AddressKeyResult's
// parts are this text. Inline for the usual ASCII; Write_Utf8_Each does the rest.
char* Write_Utf8_Each(char* out, std::string_view cp437);
inline char* Write_Utf8(char* out, std::string_view cp437) {
    if (Copy_Ascii(cp437.data(), cp437.size(), out)) return out + cp437.size();  // the same bytes below 0x80
    return Write_Utf8_Each(out, cp437);
}

// Key bytes as lowercase hexadecimal at out (2 * length bytes); returns the end.
char* Write_Key_Hex(char* out, const std::uint8_t* key, std::size_t length);
char* Write_Address_Key_Hex(char* out, const std::uint8_t* key);  // the same for AddressKeyBytes, made for that length
template <std::size_t N>
std::string Key_Hex(const std::array<std::uint8_t, N>& key) {
    std::string hex;
    Append_Key_Hex(hex, key.data(), N);
    return hex;
}

}  // namespace matchkey
