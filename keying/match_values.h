// What records are matched on. A match key alone groups whole streets: the
// address key holds the street and four zip digits, not the house number.
// Matching compares the key's parts of the standardized address instead:
//
//   street     the address key alone (every house of a street in a zip)
//   address    the same street part, house number and unit sum (and unit:
//              different units' sums often agree), and places that agree:
//              the same first four zip digits, or where a zip is missing the
//              same city (see match_groups.h for how a record without a zip
//              joins a group)
//   person     address, and the same name key
//   household  address, and the same surname part of the name key
//   name       the name key alone
//
// A record's match value is its core (what must be equal) and its place
// (how far its zip and city agree is decided by the grouping).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keying/address_standardize.h"
#include "keying/record_keys.h"

namespace matchkey {

enum class MatchRule : std::uint8_t { Street, Address, Person, Household, Name };

// "street", "address", "person", "household", "name"; nullopt for others.
std::optional<MatchRule> Match_Rule_Named(std::string_view name);
std::string_view Match_Rule_Name(MatchRule rule);
bool Rule_Needs_Address(MatchRule rule);
bool Rule_Needs_Name(MatchRule rule);
// How many of the name key's first characters an address rule compares: a
// person's ten (the surname, given-name and middle-initial codes), a
// household's five (the surname code); none for the other rules.
std::size_t Name_Key_Characters_Matched(MatchRule rule);

struct MatchValue {
    std::uint64_t Core[2] = {0, 0};
    std::uint64_t Place = 0;

    friend bool operator==(const MatchValue&, const MatchValue&) = default;
};

// A place: whether a zip is there and its first four digits, whether a city
// is there and a hash of it. Ordered so that places with a zip come first,
// then those with only a city, then those with neither.
namespace place {
inline constexpr std::uint64_t NoZip = std::uint64_t{1} << 63;
inline constexpr int ZipShift = 48;
inline constexpr std::uint64_t ZipMask = std::uint64_t{0x3FFF} << ZipShift;
inline constexpr std::uint64_t NoCity = std::uint64_t{1} << 47;
inline constexpr std::uint64_t CityMask = 0xFFFFFFFFu;

constexpr bool Has_Zip(std::uint64_t p) { return (p & NoZip) == 0; }
constexpr bool Has_City(std::uint64_t p) { return (p & NoCity) == 0; }
constexpr unsigned Zip_Of(std::uint64_t p) { return static_cast<unsigned>((p & ZipMask) >> ZipShift); }
constexpr std::uint64_t City_Of(std::uint64_t p) { return p & (NoCity | CityMask); }
// zip: 0 to 9999, or negative for none; city: empty for none. A state,
// where given, counts as written after the city and a blank (City_Of's
// text), without that text being made.
std::uint64_t Make(int zip4, std::string_view city, std::string_view state = {});
// The city a place compares: the standardized city, and its state after a
// blank where the record has one (one city name stands in many states);
// empty where there is no city.
std::string City_Of(const StandardAddress& address);
}  // namespace place

// What an address is matched on, and the text and parts it came from.
struct AddressMatch {
    StandardAddress Standard;  // the standardized address
    std::string StreetPart;    // its key parts, UTF-8
    int HouseNumber = 0;
    int AptSum = 0;
    int Zip4 = -1;  // the first four zip digits; -1 when the zip has none
};

// The match value of a record under a rule. For street and name the key
// alone is read (AddressKeyBytes or NameKeyBytes); for the others the
// address, and for person and household the name key too.
MatchValue Key_Match_Value(const std::uint8_t* key, std::size_t bytes);
MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const std::uint8_t* name_key,
                               AddressMatch& parts);
// The same where the key of the record's own fields is at hand (a view of
// Key_Address of the same fields): where standardization leaves the lines
// as the key reads them, their parts are taken from it. The texts only
// shown (parts.StreetPart and the standardized lines, parts.Standard.Line1
// and Line2) are written when write_lines; otherwise StreetPart is empty,
// and the lines are too unless they had to be keyed as text.
MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const std::uint8_t* name_key,
                               AddressMatch& parts, const AddressKeyView& own_key, bool write_lines = true);

// A record's match as one text, for a database's GROUP BY and index (after
// Address_Match_Value filled parts): the zip's first four digits, or where
// there is no zip the city (and state), then the street part, house number,
// unit sum and unit, and for person and household the name key's characters
// compared, with "|" between. Records with equal texts match; a single value
// cannot say that a record without a zip joins one with a zip, which the
// grouping decides.
std::string Match_Text(MatchRule rule, const AddressMatch& parts, const std::uint8_t* name_key);

}  // namespace matchkey
